#include "app/headless/headless_rack.h"

#include <QCoreApplication>
#include <csignal>

#include "seams/pump.h"
#include "usb/link.h"

namespace zerin {

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
struct sigaction previousInt {
}, previousTerm{};
MessagePump previousPump = nullptr;
}  // namespace

bool HeadlessRack::interrupted() { return stopRequested != 0; }

HeadlessRack::HeadlessRack(const BackendOptions& backend, std::FILE* out, std::FILE* err) {
  std::string error;
  bridge_ = makeBridge(backend, error);
  if (!bridge_) {
    std::fprintf(err, "zerin: %s\n", error.c_str());
    status_ = 2;
    return;
  }
  setBridge(bridge_.get());
  previousPump = setMessagePump([] { QCoreApplication::processEvents(); });
  stopRequested = 0;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &previousInt);
  sigaction(SIGTERM, &sa, &previousTerm);

  GetFTDeviceCount();
  if (usbDeviceCount == 0) {
    std::fprintf(err, "zerin: no bridge device is attached (try --simulate 2)\n");
    return;
  }
  DeviceSelection selection;
  selection.usbDevices = static_cast<int>(usbDeviceCount);
  for (int i = 0; i < selection.usbDevices && i < kRackSlots; ++i) selection.selection.push_back(i);
  std::fprintf(out, "Opening %d meter(s)\n", static_cast<int>(selection.selection.size()));
  const auto memo = [out](const std::string& line) { std::fprintf(out, "  %s\n", line.c_str()); };
  if (rack.OpenDevices(selection, memo) != DeviceRack::OpenResult::Opened) {
    std::fprintf(err, "zerin: no meter could be opened\n");
    return;
  }
  ok_ = true;
}

HeadlessRack::~HeadlessRack() {
  rack.CloseAll();
  if (!bridge_) return;
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  setMessagePump(previousPump);
  setBridge(nullptr);
}

}  // namespace zerin
