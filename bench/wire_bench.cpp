// The wire: round trip of a channel readout (0x22, 24 channels) through the real link and
// driver, in the process (an ideal line: the host's cost alone) and over a pseudo-terminal at
// 921 600 and 115 200 baud (real time: the serving thread, the line rate, 2 ms packets). Each
// is measured framed (GetChannelBuffer: the known-state check before and the nothing-beyond
// check after) and bare (write, wait, read), so the framing's cost on a healthy line is the
// difference.
#include <benchmark/benchmark.h>

#include <memory>

#include "instruments/usbopm.h"
#include "simulator/pty_server.h"
#include "simulator/sim_bridge.h"
#include "usb/tty_bridge.h"

namespace zerin {
namespace {

struct Meter {
  explicit Meter(uint32_t baud, bool pty) {
    ResetUSBLink();
    sim::MeterConfig c = simulatedRack(1)[0];
    c.lineBaud = baud;
    if (!pty) c.latencyMs = 0;
    if (pty) {
      server = std::make_unique<sim::PtyMeterServer>(c);
      bridge = std::make_unique<TtyBridge>(
          "/nonexistent-sysfs",
          std::vector<ExplicitPort>{{server->slavePath(), c.description, c.serialNumber}});
    } else {
      auto s = std::make_unique<SimBridge>();
      s->add(c);
      bridge = std::move(s);
    }
    setBridge(bridge.get());
    usbCurrentDevice = 0;
    Open_USB_Device();
    opm.USBHandle = usbCurrentHandle;
    opm.Init();
    opm.LoadModuleParameters();
    // In the process the host's cost alone: no packet latency (Init asked for 2 ms).
    if (!pty) static_cast<SimBridge&>(*bridge).meter(0).setLatencyTimer(0);
  }
  ~Meter() {
    opm.Select();
    Close_USB_Device();
    opm.USBHandle = 0;
    setBridge(nullptr);
  }
  // Write, wait, read: what the readout costs without the framing checks.
  bool bare() {
    const int n = opm.byteCountGetChannel;
    opm.Select();
    usbTxBuffer[0] = cmd::kChannelBuffer.code;
    Write_USB_Buffer(1);
    Wait_USB_RxUntil(n, clock().monotonicMicros() + 200'000);
    return Read_USB_Buffer(n) == n;
  }
  std::unique_ptr<sim::PtyMeterServer> server;
  std::unique_ptr<Bridge> bridge;
  TUSBOPM opm;
};

void run(benchmark::State& state, bool pty, bool framed) {
  Meter m(static_cast<uint32_t>(state.range(0)), pty);
  int failed = 0;
  for (auto _ : state) {
    const bool ok = framed ? m.opm.GetChannelBuffer() == 1 : m.bare();
    failed += !ok;
  }
  state.counters["failed"] = failed;
}

void BM_ReadoutInProcessFramed(benchmark::State& s) { run(s, false, true); }
void BM_ReadoutInProcessBare(benchmark::State& s) { run(s, false, false); }
void BM_ReadoutPtyFramed(benchmark::State& s) { run(s, true, true); }
void BM_ReadoutPtyBare(benchmark::State& s) { run(s, true, false); }

BENCHMARK(BM_ReadoutInProcessFramed)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadoutInProcessBare)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadoutPtyFramed)
    ->Arg(921600)
    ->Arg(115200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ReadoutPtyBare)
    ->Arg(921600)
    ->Arg(115200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace zerin

BENCHMARK_MAIN();
