#pragma once

#include <string>

namespace zerin {

// The program's version as "%d.%d.%d.%d" (from the build's project version).
std::string GetAppVersion();

}  // namespace zerin
