#include "app/probe_diagnose.h"

#include <functional>
#include <string>

#include "instruments/usbopm.h"
#include "rack/rack.h"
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
    const bool whole = meter.lastReply == TZYBASIC::Reply::Whole;
    r = whole ? "firmware " + std::to_string(word) : "no whole reply";
    return whole && word != 0xFFFF && !usbErrorFlag;
  });
  x.run("EEPROM checksum (0x17)", [&](std::string& r) {
    const bool ok = meter.CheckSumTest();
    r = ok ? "passed" : "wrong, unreadable, or an EEPROM of zeros";
    return ok;
  });
  x.run("module parameters", [&](std::string& r) {
    const int p = meter.LoadModuleParameters();
    r = p == 1 ? "product " + std::to_string(meter.mfgProductID) + ", channels 0.." +
                     std::to_string(meter.numChannels)
               : "tables not read whole";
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
    r = result >= 0 ? text : "no whole reply";
    return result >= 0;
  });
  // The meter goes back to local operation: the load switched remote mode on.
  if (meter.remote_mode != 0) meter.RemoteMode(0);
  // An exchange that failed and was tried again (the handshake of the set-up) is a fault too.
  if (meter.failedExchanges > 0)
    row(out, "failed exchanges", "FAILED: " + std::to_string(meter.failedExchanges));
  return !x.failed() && meter.failedExchanges == 0;
}

bool diagnose(int device, std::FILE* out, bool& skipped) {
  GetFTDeviceSerialNo(device);
  const std::string serial = usbListText;
  GetFTDeviceDescription(device);
  const std::string description = usbListText;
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
  // Nothing is written to a bridge that does not carry one of our meters: its description says.
  if (!DeviceRack::supportedDescription(description)) {
    std::fprintf(out, "  not opened: \"%s\" is not a meter's bridge, left alone\n\n",
                 description.c_str());
    skipped = true;
    return true;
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
  int others = 0;
  for (int i = 0; i < static_cast<int>(usbDeviceCount); ++i) {
    bool skipped = false;
    if (!diagnose(i, out, skipped)) ++bad;
    others += skipped;
  }
  const int meters = static_cast<int>(usbDeviceCount) - others;
  std::fprintf(out, "%d of %d meter(s) answered every exchange.", meters - bad, meters);
  if (others > 0) std::fprintf(out, " %d other device(s) left alone.", others);
  std::fprintf(out, "\n");
  return bad == 0 && meters > 0 ? 0 : 1;
}

}  // namespace zerin
