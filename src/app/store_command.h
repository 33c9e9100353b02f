// `zerin-store`: lists the runs in the fleet store by station, serial number or day, and writes a
// run back into the CSV or workbook layout of a data file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zerin {

// The arguments after the program name. Returns the exit status: 0 done, 1 the store or the file
// failed, 2 bad arguments.
int StoreCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace zerin
