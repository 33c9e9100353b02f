#include "run/rack_opener.h"

#include <QCoreApplication>
#include <algorithm>

#include "seams/pump.h"
#include "usb/link.h"

namespace zerin {

RackOpener::RackOpener(const BackendOptions& backend) {
  bridge_ = makeBridge(backend, error_);
  if (!bridge_) return;
  setBridge(bridge_.get());
  previousPump_ = setMessagePump([] { QCoreApplication::processEvents(); });
}

RackOpener::~RackOpener() {
  if (!bridge_) return;
  setMessagePump(previousPump_);
  setBridge(nullptr);
}

DeviceSelection RackOpener::EveryAttachedDevice() {
  GetFTDeviceCount();
  DeviceSelection selection;
  selection.usbDevices = static_cast<int>(usbDeviceCount);
  for (int i = 0; i < std::min(selection.usbDevices, kRackSlots); ++i)
    selection.selection.push_back(i);
  return selection;
}

DeviceRack::OpenResult RackOpener::Open(DeviceRack& rack, const DeviceSelection& selection,
                                        const DeviceRack::Memo& status) {
  const DeviceRack::OpenResult result = rack.OpenDevices(selection, status);
  if (result == DeviceRack::OpenResult::NoneOpened) rack.activeOPM = -1;
  return result;
}

}  // namespace zerin
