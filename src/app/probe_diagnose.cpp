#include "app/probe_diagnose.h"

#include <functional>
#include <string>

#include "instruments/usbopm.h"
#include "seams/clock.h"
#include "usb/link.h"

namespace zerin {

namespace {

// One row: what was asked, what came back, and the round trip when there was one.
void row(std::FILE* out, const std::string& name, const std::string& result,
         const std::string& time = {}) {
  if (time.empty()) {
    std::fprintf(out, "  %-28s %s\n", name.c_str(), result.c_str());
  } else {
    std::fprintf(out, "  %-28s %-30s %s\n", name.c_str(), result.c_str(), time.c_str());
  }
}

std::string yesNo(bool yes) { return yes ? "yes" : "no"; }

std::string latencyText(const DeviceState& state) {
  if (state.latencyMs < 0) return "unknown (no latency_timer attribute)";
  std::string text = std::to_string(state.latencyMs) + " ms";
  if (state.latencyWritable) return text + ", settable";
  text += ", not settable by this user";
  if (state.latencyMs > 2)
    text += ": replies may wait up to " + std::to_string(state.latencyMs) + " ms";
  return text;
}

// Runs one exchange and prints its row: name, what came back, round trip in milliseconds.
// `exchange` returns false when the exchange failed and sets `result`.
class Exchanges {
 public:
  explicit Exchanges(std::FILE* out) : out_(out) {}
  void run(const char* name, const std::function<bool(std::string&)>& exchange) {
    std::string result;
    const uint64_t start = clock().monotonicMicros();
    const bool ok = exchange(result);
    const double ms = static_cast<double>(clock().monotonicMicros() - start) / 1000.0;
    char time[32];
    std::snprintf(time, sizeof time, "%8.2f ms", ms);
    row(out_, name, (ok ? "" : "FAILED: ") + result, time);
    failed_ = failed_ || !ok;
  }
  bool failed() const { return failed_; }

 private:
  std::FILE* out_;
  bool failed_ = false;
};

std::string hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

bool exchangeAll(TUSBOPM& meter, std::FILE* out) {
  Exchanges x(out);
  row(out, "exchange", "result", "round trip");
  x.run("handshake (0x82)", [&](std::string& r) {
    const uint8_t echo = meter.DataTest(0x82);
    r = "echo " + hex(echo);
    return echo == 0x82;
  });
  x.run("module id (0x18)", [&](std::string& r) {
    const int id = meter.GetID();
    r = std::to_string(id);
    return id != 0;
  });
  x.run("EEPROM word 0 (0x16)", [&](std::string& r) {
    const uint16_t word = meter.EEReadWord(0);
    r = "firmware " + std::to_string(word);
    return word != 0xFFFF && !usbErrorFlag;
  });
  x.run("EEPROM checksum (0x17)", [&](std::string& r) {
    const bool ok = meter.CheckSumTest();
    r = ok ? "passed" : "wrong";
    return ok;
  });
  x.run("module parameters", [&](std::string& r) {
    const int p = meter.LoadModuleParameters();
    r = "product " + std::to_string(meter.mfgProductID) + ", channels 0.." +
        std::to_string(meter.numChannels);
    return p == 1;
  });
  x.run("channel readout (0x22)", [&](std::string& r) {
    const int result = meter.GetChannelBuffer();
    r = std::to_string(meter.readoutRecords) + " records" +
        (result == 1 ? ", all valid" : ", result " + std::to_string(result));
    return result == 1;
  });
  x.run("analog reading (0x03)", [&](std::string& r) {
    int value = 0, gain = 0, mode = 0;
    const int result = meter.ReadAnalog(0, value, gain, mode);
    r = "ADC " + std::to_string(value) + " gain " + std::to_string(gain);
    return result >= 0;
  });
  x.run("temperature (0x07)", [&](std::string& r) {
    int raw = 0;
    const int result = meter.ReadTemperature(raw);
    char text[48];
    std::snprintf(text, sizeof text, "%d (%.1f C)", raw, meter.ConvertToCelcius(raw));
    r = text;
    return result >= 0;
  });
  return !x.failed();
}

bool diagnose(int device, std::FILE* out) {
  GetFTDeviceSerialNo(device);
  const std::string serial = usbListText;
  GetFTDeviceDescription(device);
  const DeviceState state = bridge().deviceState(static_cast<uint32_t>(device));
  std::fprintf(out, "Device %d: %s \"%s\"%s\n", device, serial.c_str(), usbListText.c_str(),
               state.node.empty() ? "" : (" on " + state.node).c_str());
  row(out, "may open",
      yesNo(state.access != DeviceAccess::NoPermission && state.access != DeviceAccess::Missing));
  if (state.access == DeviceAccess::NoPermission || state.access == DeviceAccess::Missing)
    std::fprintf(out, "    %s\n", AccessText(state).c_str());
  row(out, "held by", state.holder.empty() ? "nobody" : state.holder);
  row(out, "latency timer", latencyText(state));
  if (state.access != DeviceAccess::Free) {
    std::fprintf(out, "  not opened: %s\n\n", AccessText(state).c_str());
    return false;
  }

  usbCurrentDevice = device;
  const FT_STATUS open = Open_USB_Device();
  row(out, "open", "status " + std::to_string(open));
  if (open != FT_OK) {
    std::fprintf(out, "\n");
    return false;
  }
  TUSBOPM meter;  // closes the device when it goes
  meter.deviceIndex = device;
  meter.USBHandle = usbCurrentHandle;
  const int init = meter.Init();
  std::string initText = "status " + std::to_string(init);
  if (init > 0) initText += " (the latency timer was not set)";
  row(out, "set-up and handshake", initText);
  if (init > 0) {
    const int latency = bridge().deviceState(static_cast<uint32_t>(device)).latencyMs;
    std::fprintf(out, "    %s\n", LatencyCostText(latency > 0 ? latency : 16).c_str());
  }
  if (init < 0) {
    std::fprintf(out, "  the meter did not answer the handshake\n\n");
    return false;
  }
  const bool ok = exchangeAll(meter, out);
  std::fprintf(out, "\n");
  return ok;
}

}  // namespace

int runDiagnosis(std::FILE* out) {
  GetFTDeviceCount();
  std::fprintf(out, "Bridge devices: %u\n\n", usbDeviceCount);
  if (usbDeviceCount == 0) {
    std::fprintf(out, "No bridge device is attached (see \"Hardware\" in the README).\n");
    return 1;
  }
  int bad = 0;
  for (int i = 0; i < static_cast<int>(usbDeviceCount); ++i)
    if (!diagnose(i, out)) ++bad;
  std::fprintf(out, "%d of %u device(s) answered every exchange.\n",
               static_cast<int>(usbDeviceCount) - bad, usbDeviceCount);
  return bad == 0 ? 0 : 1;
}

}  // namespace zerin
