// Start-up of the main window: construction, the selection dialog (every device taken), the
// opening of the rack, the channel list, tables and series, up to the window shown and laid
// out. Simulated meters without reply latency on a fake clock, so the figure is the host's own
// work; the counter "waited_ms" is the time the drivers' fixed settling pauses would add on a
// real clock.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>

#include "gui/fm_zerin.h"
#include "seams/clock.h"
#include "seams/prompts.h"
#include "usb/link.h"
#include "simulator/sim_bridge.h"

namespace zerin {
namespace {

void BM_StartupToShow(benchmark::State& state) {
  const int meters = static_cast<int>(state.range(0));
  uint64_t waitedMs = 0;
  QTemporaryDir home;  // settings and files away from the user's
  for (auto _ : state) {
    FakeClock fake;
    ScopedClock clockGuard(fake);
    ScriptedPrompts scripted;
    ScopedPrompts promptsGuard(scripted);
    SimBridge bridge;
    for (const auto& config : simulatedRack(meters)) bridge.add(config);
    ResetUSBLink();
    setBridge(&bridge);
    const uint64_t before = fake.monotonicMillis();

    const auto start = std::chrono::steady_clock::now();
    {
      StartupOptions options;
      options.paths = programPaths(home.path().toStdString(), [&home](const char* name) {
        return std::string(name) == "HOME" ? home.path().toStdString() : std::string();
      });
      options.answerSelection = SelectAllDevices;
      TfmZerin window(options);
      if (window.FormCreate() != StartupResult::Ready) state.SkipWithError("start-up failed");
      window.show();
      QCoreApplication::processEvents();
      const auto shown = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
      waitedMs = fake.monotonicMillis() - before;
    }
    setBridge(nullptr);
    ResetUSBLink();
  }
  state.counters["waited_ms"] = static_cast<double>(waitedMs);
}
BENCHMARK(BM_StartupToShow)->Arg(2)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zerin
