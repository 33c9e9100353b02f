#include "app/headless/headless_rack.h"

#include <csignal>
#include <memory>
#include <string>

#include "bulk/meter_tables.h"

namespace zerin {

MsgResult HeadlessPrompts::message(MsgKind, MsgButtons buttons, const std::string& text) {
  tell(text);
  return firstButton(buttons);
}

void HeadlessPrompts::tell(const std::string& text) {
  if (!told_.insert(text).second) return;
  std::fprintf(err_, "zerin: %s\n", text.c_str());
  std::fflush(err_);
}

namespace {
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t stopSignal = 0;
void onSignal(int number) {
  stopRequested = 1;
  stopSignal = number;
}
struct sigaction previousInt {
}, previousTerm{};
}  // namespace

std::optional<int> OpenHeadlessRack(const RackOpener& opener, DeviceRack& rack, std::FILE* out,
                                    std::FILE* err) {
  if (!opener.ready()) {
    std::fprintf(err, "zerin: %s\n", opener.error().c_str());
    return 2;
  }
  const DeviceSelection selection = RackOpener::EveryAttachedDevice();
  if (selection.usbDevices == 0) {
    std::fprintf(err, "zerin: no bridge device is attached (try --simulate 2)\n");
    return 1;
  }
  std::fprintf(out, "Opening %d meter(s)\n", static_cast<int>(selection.selection.size()));
  const auto status = [out](const std::string& line) { std::fprintf(out, "  %s\n", line.c_str()); };
  if (RackOpener::Open(rack, selection, status) != DeviceRack::OpenResult::Opened) {
    std::fprintf(err, "zerin: no meter could be opened\n");
    return 1;
  }
  return std::nullopt;
}

std::optional<int> OpenRackForBulkFile(const RackOpener& opener, const BackendOptions& backend,
                                       const std::string& bulkFile, DeviceRack& rack,
                                       std::FILE* out, std::FILE* err) {
  if (backend.simulate >= 0 || !backend.ports.empty())
    return OpenHeadlessRack(opener, rack, out, err);
  auto meter = std::make_unique<TUSBOPM>();
  std::string error;
  if (!LoadMeterTables(MeterTablesPath(bulkFile), *meter, error)) {
    std::fprintf(err,
                 "zerin: %s; give --simulate N or --port to convert with a meter's tables "
                 "instead\n",
                 error.c_str());
    return 1;
  }
  rack.AddOfflineMeter(std::move(meter));
  return std::nullopt;
}

StopOnSignal::StopOnSignal() {
  stopRequested = 0;
  stopSignal = 0;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &previousInt);
  sigaction(SIGTERM, &sa, &previousTerm);
}

StopOnSignal::~StopOnSignal() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

bool StopOnSignal::requested() { return stopRequested != 0; }

const char* StopOnSignal::how() {
  if (!stopRequested) return "";
  return stopSignal == SIGTERM ? " (stopped by SIGTERM, a request to end)" : " (stopped by Ctrl-C)";
}

}  // namespace zerin
