#include "rack/rack.h"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "seams/prompts.h"
#include "seams/pump.h"
#include "seams/text_format.h"
#include "usb/bridge.h"
#include "usb/delay.h"

namespace zerin {

namespace {

void inform(const std::string& text) {
  prompts().message(MsgKind::Information, MsgButtons::Ok, text);
}

constexpr const char* kSupported[] = {"Elmar", "Fenwa", "Gorsk", "Lorvo"};
constexpr int kAcceptedIds[] = {12, 13, 17};

}  // namespace

// One selected device on its way into the rack: what opening it found, kept until it is told
// in selection order.
struct DeviceRack::Opening {
  int device = -1;  // bridge device index
  std::unique_ptr<TUSBOPM> meter;
  std::vector<std::string> lines;  // status lines up to the bridge's open
  bool opened = false;             // the bridge opened
  std::string refusal;             // why the device is skipped, when it did not open
  // The meter's own work.
  int init = 0;
  int id = 0;
  int load = 0;
  std::atomic<bool> done{false};
};

void DeviceRack::OpenBridge(Opening& o) {
  const int n = o.device;
  o.meter = std::make_unique<TUSBOPM>();
  TUSBOPM& meter = *o.meter;
  meter.deviceIndex = n;
  GetFTDeviceSerialNo(n);
  o.lines.push_back(FormatText("Serial Number: %s", usbListText.c_str()));
  meter.serialNumberUSB = usbListText;
  GetFTDeviceDescription(n);
  o.lines.push_back(FormatText("Device String: %s", usbListText.c_str()));
  meter.deviceDesc = usbListText;
  const DeviceState state = bridge().deviceState(static_cast<uint32_t>(n));
  const std::string problem = AccessText(state);
  if (!problem.empty()) o.lines.push_back(FormatText("Device %d: %s", n, problem.c_str()));
  if (!supportedDescription(usbListText)) {
    o.refusal = FormatText("Selected Device is not supported: %s", usbListText.c_str());
    return;
  }
  usbCurrentDevice = n;
  const int open = Open_USB_Device();
  meter.USBHandle = usbCurrentHandle;
  o.lines.push_back(FormatText("Open status: %d, handle: %x", open, meter.USBHandle));
  // A device that does not open is skipped with its reason, as an unsupported one is (with no
  // handle, the initialisation would open whichever device is free).
  if (open != FT_OK) {
    const std::string why = problem.empty() ? FormatText("status %d", open) : problem;
    o.refusal = FormatText("Device %d cannot be opened: %s", n, why.c_str());
    return;
  }
  o.opened = true;
}

// Initialisation (with its settling pauses), module id, tables and first readout: everything
// that talks to this meter alone, on its own handle.
void DeviceRack::BringUp(Opening& o) {
  TUSBOPM& meter = *o.meter;
  o.init = meter.Init();
  o.id = meter.GetID();
  if (acceptedModuleId(o.id) && o.init >= 0) {
    o.load = meter.LoadModuleParameters();
    meter.GetChannelBuffer();
  }
  o.done = true;
}

DeviceRack::~DeviceRack() { CloseAll(); }

void DeviceRack::CloseAll() {
  for (int i = 0; i < kRackSlots; ++i) {
    owned_[i].reset();
    USBopm[i] = nullptr;
  }
  USBDevices = 0;
  totalChannels = 0;
}

bool DeviceRack::AddOfflineMeter(std::unique_ptr<TUSBOPM> meter) {
  if (!meter || USBDevices >= kRackSlots) return false;
  const int slot = USBDevices++;
  USBopm[slot] = meter.get();
  owned_[slot] = std::move(meter);
  if (activeOPM < 0) activeOPM = slot;
  totalChannels = USBDevices * kSlotsPerMeter;
  return true;
}

bool DeviceRack::supportedDescription(const std::string& description) {
  for (const char* s : kSupported)
    if (description == s) return true;
  return false;
}

bool DeviceRack::acceptedModuleId(int id) {
  for (int a : kAcceptedIds)
    if (id == a) return true;
  return false;
}

TCHRecord* DeviceRack::record(int g) const {
  TUSBOPM* m = meterOfSlot(g);
  return m ? &m->chBuffer[g % kSlotsPerMeter] : nullptr;
}

void DeviceRack::BringUpAll(Openings& openings) const {
  int ready = 0;
  for (const auto& o : openings) ready += o->opened;
  if (!openInParallel || ready <= 1 || !bridge().independentHandles()) return;
  std::vector<std::thread> threads;
  for (auto& o : openings) {
    if (!o->opened) continue;
    Opening* work = o.get();
    try {
      threads.emplace_back([work] {
        markHelperThread();
        BringUp(*work);
      });
    } catch (const std::system_error&) {
      BringUp(*work);  // no thread to be had: this one opens here
    }
  }
  // The window stays alive meanwhile: its messages are processed here, never by the helpers.
  const auto allDone = [&openings] {
    for (const auto& o : openings)
      if (o->opened && !o->done) return false;
    return true;
  };
  while (!allDone()) TickDelay(1);
  for (auto& t : threads) t.join();
}

DeviceRack::Admitted DeviceRack::Admit(Opening& o, int i, int slot, const Memo& memo) {
  const int n = o.device;
  activeOPM = n;
  if (n < 0) return Admitted::Skipped;
  for (const auto& line : o.lines) memo(line);
  if (!o.opened) {
    inform(o.refusal);
    return Admitted::Skipped;
  }
  if (!o.done) BringUp(o);
  const int s = o.init;
  if (s < 0) inform(FormatText("Initializing Elmar [%d] device:%d - status:%d", i, n, s));
  memo(FormatText("OPM-Init [%d] device:%d = %d", i, n, s));
  // A positive status is that of the latency timer setting: say what keeping it costs.
  if (s > 0) {
    const int latency = bridge().deviceState(static_cast<uint32_t>(n)).latencyMs;
    memo(FormatText("Device %d: %s", n, LatencyCostText(latency > 0 ? latency : 16).c_str()));
  }
  // A meter that did not take the handshake gives no identity worth judging.
  if (s < 0) {
    prompts().message(MsgKind::Error, MsgButtons::Ok, "NO valid module selected");
    return Admitted::Fatal;
  }
  if (!acceptedModuleId(o.id)) {
    inform(FormatText("Connected module id %d - not an Elmar !!", o.id));
    return Admitted::Fatal;
  }
  if (o.load != 1) inform(FormatText("Loading Elmar [%d]Parameters - status:%d", i, o.load));
  memo(FormatText("USBopm[%d]-LoadModuleParameters = %d", slot, o.load));
  TUSBOPM* meter = o.meter.get();
  // Exchanges that failed on the way and were tried again are told too: a line that drops
  // replies is worth knowing about before a run.
  if (meter->failedExchanges > 0) {
    memo(FormatText("Meter %d (%s, serial %s): %d exchange(s) failed while it was opened%s", slot,
                    meter->deviceDesc.c_str(), meter->serialNumberUSB.c_str(),
                    meter->failedExchanges,
                    meter->tablesRead ? "" : "; its tables could not be read"));
  }
  waveLengthList.clear();
  for (uint16_t wl : meter->waveTable)
    if (wl != 0) waveLengthList.push_back(wl);
  waveLengthSelected = meter->chBuffer[0].waveIndex;
  USBopm[slot] = meter;
  owned_[slot] = std::move(o.meter);
  return Admitted::Taken;
}

std::string NoMeterMessage() { return std::string(kNoMeterText) + "\n\n" + kNoMeterHelpText; }

DeviceRack::OpenResult DeviceRack::OpenDevices(const DeviceSelection& sel, const Memo& memo) {
  const int count = std::min<int>(static_cast<int>(sel.selection.size()), kRackSlots);
  if (count == 0) {
    prompts().message(MsgKind::Error, MsgButtons::Ok, NoMeterMessage());
    return OpenResult::Fatal;
  }
  // 1. In selection order on this thread: the device's texts, its checks, its bridge opened.
  Openings openings;
  for (int i = 0; i < count; ++i) {
    openings.push_back(std::make_unique<Opening>());
    Opening& o = *openings.back();
    o.device = sel.selection[i];
    if (o.device >= 0) OpenBridge(o);
  }
  // 2. The meters' own work (a meter not brought up here is brought up as it is told).
  BringUpAll(openings);
  // 3. What each meter found, told in selection order. An unsupported device or one that does
  // not open is reported and skipped; the meters that open fill the rack from slot 0 without
  // gaps.
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    const Admitted a = Admit(*openings[i], i, slot, memo);
    if (a == Admitted::Fatal) return OpenResult::Fatal;
    if (a == Admitted::Taken) ++slot;
  }
  USBDevices = slot;
  totalChannels = slot * kSlotsPerMeter;
  if (slot > 0) USBopm[slot - 1]->Select();  // the link addresses the meter opened last
  return slot > 0 ? OpenResult::Opened : OpenResult::NoneOpened;
}

void DeviceRack::SetWaveIndexAll(int k) {
  TUSBOPM* m = meter(0);
  if (!m || k < 0) return;
  for (int c = 0; c < kMaxChannels; ++c) {
    m->chBuffer[c].waveIndex = static_cast<uint8_t>(k);
    m->activeChannel = c;
    m->SetWaveIndex(static_cast<uint8_t>(k));
  }
}

void DeviceRack::SetGainAll(int gain) {
  TUSBOPM* m = meter(0);
  if (!m) return;
  for (int c = 0; c < kMaxChannels; ++c) {
    m->setChannel(static_cast<uint8_t>(c));
    m->SetGain(static_cast<uint8_t>(gain));
  }
}

void DeviceRack::AutoRange() {
  TUSBOPM* m = meter(0);
  if (!m) return;
  for (int c = 0; c <= m->numChannels; ++c) {
    m->setChannel(static_cast<uint8_t>(c));
    m->SetAutoRange(1);
    double discarded = 0;
    m->ReadPower(discarded);
  }
  m->GetChannelBuffer();
}

void DeviceRack::Remote(bool on) {
  if (TUSBOPM* m = meter(0)) m->RemoteMode(on ? 1 : 0);
}

void DeviceRack::Backlight(bool on) {
  for (int i = 0; i < USBDevices; ++i)
    if (TUSBOPM* m = meter(i)) m->BackLight(on ? 1 : 0);
}

std::vector<std::string> DeviceRack::SystemInfo() {
  std::vector<std::string> lines;
  TUSBOPM* m = meter(0);
  if (!m) return lines;
  TStringList sld, slp;
  m->GetInstrumentInfo(sld, slp);
  for (size_t i = 0; i < sld.size() && i < slp.size(); ++i) lines.push_back(sld[i] + "," + slp[i]);
  for (int i = 0; i <= m->numChannels / 2; ++i)
    lines.push_back(FormatText("Ch %d: FW %d", i, m->GetModuleFirmware(static_cast<uint8_t>(i))));
  return lines;
}

}  // namespace zerin
