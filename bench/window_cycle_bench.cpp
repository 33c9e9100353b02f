// Host cost of one acquisition cycle with the window on (offscreen): 16 simulated meters of 24
// channels, every slot ticked, the data table, the live graph and the CSV data file on, no
// bridge latency. Events (the screen-rate redraws of chart and tables) are processed as they
// come, so their cost is in the figure. Also: peak memory after 100 000 such cycles.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "measurement/csv_record_sink.h"
#include "measurement/window/fm_zerin.h"
#include "seams/prompts.h"
#include "usb/link.h"
#include "usb/sim_bridge.h"

namespace zerin {
namespace {

struct Window16 {
  Window16() : guard(scripted) {
    for (const auto& config : simulatedRack(16)) bridge.add(config);
    ResetUSBLink();
    setBridge(&bridge);
    StartupOptions options;
    options.appPath = QStringLiteral(ZERIN_IMAGES_DIR "/..");
    options.answerSelection = SelectAllDevices;
    window = std::make_unique<TfmZerin>(options);
    window->FormCreate();
    window->show();
    for (int g = 0; g < window->rack.totalChannels; ++g) window->rack.record(g)->active = true;
    window->channelMap.Fill();
    path = (std::filesystem::temp_directory_path() /
            ("zerin-bench-window-" + std::to_string(getpid()) + ".csv"))
               .string();
    csv = std::make_unique<CsvRecordSink>(path, window->rack, window->channelMap);
    csv->Restart();
    auto options2 = window->acq.beforeCycle;
    window->acq.beforeCycle = [this, options2]() {
      options2();
      window->acq.record = csv.get();
    };
  }
  ~Window16() {
    window.reset();
    std::filesystem::remove(path);
    setBridge(nullptr);
    ResetUSBLink();
  }
  ScriptedPrompts scripted;
  ScopedPrompts guard;
  SimBridge bridge;
  std::unique_ptr<TfmZerin> window;
  std::unique_ptr<CsvRecordSink> csv;
  std::string path;
};

void BM_WindowCycle(benchmark::State& state) {
  Window16 w;
  for (auto _ : state) {
    w.window->acq.AcquireOnce();
    QCoreApplication::processEvents();
    if (w.window->acq.sampleCount >= 31000) w.window->acq.sampleCount = 0;
  }
  state.counters["channel-samples/s"] =
      benchmark::Counter(384.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowCycle)->Unit(benchmark::kMicrosecond)->MinTime(5);

void BM_WindowPeakMemory100kCycles(benchmark::State& state) {
  for (auto _ : state) {
    Window16 w;
    for (int i = 0; i < 100000; ++i) {
      w.window->acq.AcquireOnce();
      if (i % 16 == 0) QCoreApplication::processEvents();
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak RSS MiB"] = u.ru_maxrss / 1024.0;
  }
}
BENCHMARK(BM_WindowPeakMemory100kCycles)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace zerin
