// `zerin --headless`: the same run classes as the window, without one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/headless/headless_options.h"

namespace zerin {

// Runs the acquisition the options describe, printing to `out` (and messages to `err`).
// Returns the program's exit status: 0 done, 1 the run could not start or a meter was lost,
// 2 bad options.
int RunHeadless(const HeadlessOptions& options, std::FILE* out, std::FILE* err);

// Entry from the program's main: parses the arguments and runs.
int HeadlessMain(const std::vector<std::string>& args);

}  // namespace zerin
