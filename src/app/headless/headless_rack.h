// The rack of a headless run: every attached device opened, with what that prints; and Ctrl-C
// (or a termination request) as the operator's STOP.
#pragma once

#include <cstdio>
#include <optional>

#include "rack/rack.h"
#include "run/rack_opener.h"

namespace zerin {

// Opens every device the opener's bridge lists into `rack`, its status lines on `out`. The exit
// status, after a message on `err`, when there is no bridge or no meter opened.
std::optional<int> OpenHeadlessRack(const RackOpener& opener, DeviceRack& rack, std::FILE* out,
                                    std::FILE* err);

// Catches SIGINT and SIGTERM for its lifetime; requested() tells whether one came, how() which.
class StopOnSignal {
 public:
  StopOnSignal();
  ~StopOnSignal();
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;
  static bool requested();
  // " (stopped by Ctrl-C)" or " (stopped by SIGTERM, a request to end)"; empty when none came.
  static const char* how();
};

}  // namespace zerin
