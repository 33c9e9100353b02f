// Checks, before FreeXL opens a file, the parts of an Excel file that FreeXL trusts without
// checking them itself, so that a damaged or hostile file is refused instead of making FreeXL
// read outside its buffers.
#pragma once

#include <string>

namespace zerin {

// Empty when FreeXL may open the file; otherwise why not ("it is damaged ...").
std::string CheckBeforeFreeXl(const std::string& path);

}  // namespace zerin
