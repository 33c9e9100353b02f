#include "measurement/rack.h"

#include <cstdio>

#include "seams/prompts.h"
#include "seams/text_format.h"
#include "usb/bridge.h"

namespace zerin {

namespace {

void inform(const std::string& text) {
  prompts().message(MsgKind::Information, MsgButtons::Ok, text);
}

constexpr const char* kSupported[] = {"Elmar", "Fenwa", "Gorsk", "Lorvo"};
constexpr int kAcceptedIds[] = {12, 13, 17};

}  // namespace

DeviceRack::~DeviceRack() { CloseAll(); }

void DeviceRack::CloseAll() {
  for (int i = 0; i < kRackSlots; ++i) {
    owned_[i].reset();
    USBopm[i] = nullptr;
  }
  USBDevices = 0;
  totalChannels = 0;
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

DeviceRack::OpenResult DeviceRack::OpenDevices(const DeviceSelection& sel, const Memo& memo) {
  const int count = std::min<int>(static_cast<int>(sel.selection.size()), kRackSlots);
  if (count == 0) {
    prompts().message(MsgKind::Error, MsgButtons::Ok, "NO valid module selected");
    return OpenResult::Fatal;
  }
  // An unsupported device is reported and skipped; the meters that open fill the rack from
  // slot 0 without gaps.
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    const int n = sel.selection[i];
    activeOPM = n;
    if (n < 0) continue;
    auto meter = std::make_unique<TUSBOPM>();
    meter->deviceIndex = n;
    GetFTDeviceSerialNo(n);
    memo(FormatText("Serial Number: %s", usbListText.c_str()));
    meter->serialNumberUSB = usbListText;
    GetFTDeviceDescription(n);
    memo(FormatText("Device String: %s", usbListText.c_str()));
    meter->deviceDesc = usbListText;
    const DeviceState state = bridge().deviceState(static_cast<uint32_t>(n));
    const std::string problem = AccessText(state);
    if (!problem.empty()) memo(FormatText("Device %d: %s", n, problem.c_str()));
    if (!supportedDescription(usbListText)) {
      inform(FormatText("Selected Device is not supported: %s", usbListText.c_str()));
      continue;
    }
    usbCurrentDevice = n;
    const int open = Open_USB_Device();
    meter->USBHandle = usbCurrentHandle;
    memo(FormatText("Open status: %d, handle: %x", open, meter->USBHandle));
    // A device that does not open is skipped with its reason, as an unsupported one is (with no
    // handle, the initialisation would open whichever device is free).
    if (open != FT_OK) {
      const std::string why = problem.empty() ? FormatText("status %d", open) : problem;
      inform(FormatText("Device %d cannot be opened: %s", n, why.c_str()));
      continue;
    }
    const int s = meter->Init();
    if (s < 0) inform(FormatText("Initializing Elmar [%d] device:%d - status:%d", i, n, s));
    memo(FormatText("OPM-Init [%d] device:%d = %d", i, n, s));
    // A positive status is that of the latency timer setting: say what keeping it costs.
    if (s > 0) {
      const int latency = bridge().deviceState(static_cast<uint32_t>(n)).latencyMs;
      memo(FormatText("Device %d: %s", n, LatencyCostText(latency > 0 ? latency : 16).c_str()));
    }
    const int id = meter->GetID();
    if (!acceptedModuleId(id)) {
      inform(FormatText("Connected module id %d - not an Elmar !!", id));
      return OpenResult::Fatal;
    }
    if (s < 0) {
      prompts().message(MsgKind::Error, MsgButtons::Ok, "NO valid module selected");
      return OpenResult::Fatal;
    }
    const int p = meter->LoadModuleParameters();
    if (p != 1) inform(FormatText("Loading Elmar [%d]Parameters - status:%d", i, p));
    memo(FormatText("USBopm[%d]-LoadModuleParameters = %d", slot, p));
    waveLengthList.clear();
    for (uint16_t wl : meter->waveTable)
      if (wl != 0) waveLengthList.push_back(wl);
    waveLengthSelected = meter->chBuffer[0].waveIndex;
    meter->GetChannelBuffer();
    USBopm[slot] = meter.get();
    owned_[slot] = std::move(meter);
    ++slot;
  }
  USBDevices = slot;
  totalChannels = slot * kSlotsPerMeter;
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
