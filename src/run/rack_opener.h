// The meters of a program run, for the window and the headless mode alike: the bridge the backend
// options name, installed with the message pump for the opener's lifetime, and a selection of
// bridge devices opened into a rack with its status lines.
#pragma once

#include <memory>
#include <string>

#include "rack/rack.h"
#include "simulator/backend.h"

namespace zerin {

class RackOpener {
 public:
  // Makes the bridge `backend` names and installs it, with Qt's event processing as the message
  // pump. Without a bridge (ready() false, error() says why) nothing is installed.
  explicit RackOpener(const BackendOptions& backend);
  // The pump of before and no bridge again. Close the rack first: its meters hold the bridge's
  // handles.
  ~RackOpener();
  RackOpener(const RackOpener&) = delete;
  RackOpener& operator=(const RackOpener&) = delete;

  bool ready() const { return bridge_ != nullptr; }
  const std::string& error() const { return error_; }

  // Every attached device of the installed bridge, in list order, as many as the rack holds.
  static DeviceSelection EveryAttachedDevice();
  // Opens `selection` into `rack`, each status line to `status`. When every selected device was
  // refused the rack has no active meter (activeOPM -1).
  static DeviceRack::OpenResult Open(DeviceRack& rack, const DeviceSelection& selection,
                                     const DeviceRack::Memo& status);

 private:
  std::unique_ptr<Bridge> bridge_;
  std::string error_;
  void (*previousPump_)() = nullptr;
};

}  // namespace zerin
