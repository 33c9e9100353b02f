// zerin-store: the fleet store from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "app/store_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zerin::StoreCommand(args, stdout, stderr);
}
