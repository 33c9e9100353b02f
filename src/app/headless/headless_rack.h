// The rack of a headless run: every attached device opened, with what that prints; and Ctrl-C
// (or a termination request) as the operator's STOP.
#pragma once

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "rack/rack.h"
#include "run/rack_opener.h"
#include "seams/prompts.h"
#include "simulator/backend.h"

namespace zerin {

// The operator of a headless run is its error output: every message is printed there once
// ("zerin: ..."), whoever tells it first, the run's own report or the layer that failed.
// Questions take their first button; dialogs are cancelled.
class HeadlessPrompts final : public Prompts {
 public:
  explicit HeadlessPrompts(std::FILE* err) : err_(err) {}
  MsgResult message(MsgKind kind, MsgButtons buttons, const std::string& text) override;
  std::string saveFile(const FileDialog&) override { return {}; }
  std::string openFile(const FileDialog&) override { return {}; }
  bool chooseColor(uint32_t&) override { return false; }
  // Prints `text` unless it was printed already.
  void tell(const std::string& text);

 private:
  std::FILE* err_;
  std::set<std::string> told_;
};

// Opens every device the opener's bridge lists into `rack`, its status lines on `out`. The exit
// status, after a message on `err`, when there is no bridge or no meter opened.
std::optional<int> OpenHeadlessRack(const RackOpener& opener, DeviceRack& rack, std::FILE* out,
                                    std::FILE* err);

// For work on a bulk file: the rack as OpenHeadlessRack opens it when a meter is named
// (--simulate or --port); without one, the meter's tables kept beside `bulkFile` convert the
// readings, as the first meter of a rack in which nothing is opened.
std::optional<int> OpenRackForBulkFile(const RackOpener& opener, const BackendOptions& backend,
                                       const std::string& bulkFile, DeviceRack& rack,
                                       std::FILE* out, std::FILE* err);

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
