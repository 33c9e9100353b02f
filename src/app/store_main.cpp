// zerin-store: the fleet store from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/store_command.h"
#include "store/pg.h"
#include "usb/version.h"

namespace {

// A password given with --db is masked in the program's own argument list, which every process
// listing shows (better: leave it out of the string, see --help).
void maskPasswords(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* value = nullptr;
    if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc) {
      value = argv[++i];
    } else if (std::strncmp(argv[i], "--db=", 5) == 0) {
      value = argv[i] + 5;
    }
    if (!value) continue;
    const std::string secret = zerin::ConnectionPassword(value);
    if (secret.empty()) continue;
    for (char* at = std::strstr(value, secret.c_str()); at; at = std::strstr(at, secret.c_str()))
      std::memset(at, '*', secret.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  maskPasswords(argc, argv);
  for (const std::string& a : args) {
    if (a == "--version") {
      std::printf("zerin-store %s\n", zerin::GetAppVersion().c_str());
      return 0;
    }
  }
  return zerin::StoreCommand(args, stdout, stderr);
}
