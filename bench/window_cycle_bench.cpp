// The window during live runs (offscreen platform, simulated meters, no bridge latency):
// - the host cost of one acquisition cycle of 16 meters of 24 channels, every slot ticked, the
//   data table, the live graph and the CSV data file on; events (the screen-rate redraws of
//   chart and tables) are processed as they come, so their cost is in the figure;
// - peak memory after 100 000 such cycles;
// - the longest event-loop stall of a continuous run (max_stall_ms).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "gui/fm_zerin.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "run/csv_record_sink.h"
#include "seams/prompts.h"
#include "seams/pump.h"
#include "usb/link.h"
#include "simulator/sim_bridge.h"

namespace zerin {
namespace {

struct WindowRack {
  // atOnce: no line rate and no latency, every reply is at the host at once.
  explicit WindowRack(int meters, bool atOnce = false) : guard(scripted) {
    for (auto config : simulatedRack(meters)) {
      if (atOnce) {
        config.lineBaud = 0;
        config.latencyMs = 0;
      }
      bridge.add(config);
    }
    ResetUSBLink();
    setBridge(&bridge);
    StartupOptions options;
    const std::string folder = home.path().toStdString();
    options.paths = programPaths(folder, [folder](const char* name) {
      return std::string(name) == "HOME" ? folder : std::string();
    });
    options.answerSelection = SelectAllDevices;
    window = std::make_unique<TfmZerin>(options);
    window->FormCreate();
    window->show();
    if (atOnce) {
      for (int i = 0; i < meters; ++i) bridge.meter(i).setLatencyTimer(0);
    }
    for (int g = 0; g < window->rack.totalChannels; ++g) window->rack.record(g)->active = true;
    window->channelMap.Fill();
  }
  // Every cycle writes its record to a CSV file of its own.
  void writeCsv() {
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
  ~WindowRack() {
    window.reset();
    if (!path.empty()) std::filesystem::remove(path);
    setBridge(nullptr);
    ResetUSBLink();
  }
  ScriptedPrompts scripted;
  ScopedPrompts guard;
  SimBridge bridge;
  QTemporaryDir home;  // settings and files away from the user's
  std::unique_ptr<TfmZerin> window;
  std::unique_ptr<CsvRecordSink> csv;
  std::string path;
};

void BM_WindowCycle(benchmark::State& state) {
  WindowRack w(16);
  w.writeCsv();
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
    WindowRack w(16);
    w.writeCsv();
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

// One redraw of the live graph with 384 series that hold a long run (20 000 samples each, as the
// sink keeps them), the Data Graph page shown. Argument: bottom axis (0 = "Scroll" over 200
// samples, 1 = "XAxis Auto": the whole run in view, every series across the whole plot).
void BM_GraphRedraw(benchmark::State& state) {
  const bool wholeRun = state.range(0) == 1;
  WindowRack w(16, true);
  TfmZerin& win = *w.window;
  if (wholeRun) win.findChild<QCheckBox*>(QStringLiteral("cbXAxisAuto"))->click();
  win.pcMain->setCurrentWidget(win.tbDataGraph);
  QCoreApplication::processEvents();
  WindowGraphSink& sink = win.graphView->liveSink();
  constexpr int kSamples = 20000;
  uint32_t noise = 12345;
  for (int n = 0; n < kSamples; ++n)
    for (int slot = 0; slot < win.rack.totalChannels; ++slot) {
      noise = noise * 1664525u + 1013904223u;
      // The levels and the noise (0.05 dB) of the simulated rack.
      const double level = -10.0 - slot % 24 - 2.0 * (slot / 24);
      sink.addPoint(slot, n, level + ((noise >> 24) / 255.0 - 0.5) * 0.1);
    }
  if (!wholeRun) sink.setBottomRange(kSamples - 200, kSamples);
  for (auto _ : state) sink.flush();
  state.counters["series"] = win.rack.totalChannels;
}
BENCHMARK(BM_GraphRedraw)->ArgName("x_auto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The longest event-loop stall of a continuous run in the window, as an operator meets it:
// START with continuous sampling on N simulated meters (every channel ticked, no data file),
// the chosen page shown, a switch to the other page and back half-way, STOP, and a second and a
// half after STOP. A 5 ms heartbeat timer notes the longest gap between its ticks: the time the
// window could not answer a click (max_stall_ms), the same gap in the window's own processor time
// (max_stall_cpu_ms: on a busy machine the first also holds time other programs took), and when
// the longest gap began (max_stall_at_s, from START). The gaps are also kept per step, each
// counted where it ends: stall_run_ms (the page shown while samples come in), stall_switch_ms
// (from the switch to the other page until a second after the switch back), stall_stop_ms (STOP
// and after it).
// Arguments: meters, page (0 = Data Table, 1 = Data Graph), line (0 = bridges at their line
// rate and latency, as `--simulate` starts them; 1 = replies at once, so the cycle runs as fast
// as the host allows and the graph and table fill many times faster), seconds from START to
// STOP, bottom axis (0 = "Scroll" over "# of points", 1 = "XAxis Auto": every point of every
// series in view, so each of 384 lines is drawn across the whole plot).
enum class Step { Run, Switch, Stop, Count };

class Heartbeat {
 public:
  Heartbeat() {
    timer_.setInterval(5);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this]() { beat(); });
  }
  void start() {
    since_.start();
    lastCpu_ = threadCpuNs();
    timer_.start();
  }
  void step(Step s) { step_ = s; }
  void beat() {
    const qint64 t = since_.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    if (t - last_ > maxGapNs_) {
      maxGapNs_ = t - last_;
      maxAtNs_ = last_;
    }
    qint64& perStep = stepGapNs_[static_cast<int>(step_)];
    perStep = std::max(perStep, t - last_);
    maxCpuNs_ = std::max(maxCpuNs_, cpu - lastCpu_);
    last_ = t;
    lastCpu_ = cpu;
  }
  double maxStallMs() const { return maxGapNs_ / 1e6; }
  double stallMs(Step s) const { return stepGapNs_[static_cast<int>(s)] / 1e6; }
  // The same gap counted in this thread's processor time: what the window itself spent, not
  // the time other programs on a busy machine took from it.
  double maxStallCpuMs() const { return maxCpuNs_ / 1e6; }
  double maxStallAtS() const { return maxAtNs_ / 1e9; }

 private:
  static qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  QTimer timer_;
  QElapsedTimer since_;
  Step step_ = Step::Run;
  qint64 last_ = 0;
  qint64 lastCpu_ = 0;
  qint64 maxGapNs_ = 0;
  qint64 maxAtNs_ = 0;
  qint64 maxCpuNs_ = 0;
  qint64 stepGapNs_[static_cast<int>(Step::Count)] = {};
};

void BM_WindowStall(benchmark::State& state) {
  const int meters = static_cast<int>(state.range(0));
  const bool graphPage = state.range(1) == 1;
  const bool atOnce = state.range(2) == 1;
  const int runMs = static_cast<int>(state.range(3)) * 1000;
  const bool wholeRun = state.range(4) == 1;
  double maxStall = 0, maxStallCpu = 0, maxStallAt = 0;
  double stall[static_cast<int>(Step::Count)] = {};
  int samples = 0;
  for (auto _ : state) {
    WindowRack w(meters, atOnce);
    TfmZerin& win = *w.window;
    win.findChild<QRadioButton*>(QStringLiteral("rbDoNotStore"))->click();
    win.findChild<QCheckBox*>(QStringLiteral("cbContSampling"))->click();
    if (wholeRun) win.findChild<QCheckBox*>(QStringLiteral("cbXAxisAuto"))->click();
    MessagePump previous = setMessagePump([] { QCoreApplication::processEvents(); });
    QWidget* shown = graphPage ? win.tbDataGraph : win.tbDataTable;
    QWidget* other = graphPage ? win.tbDataTable : win.tbDataGraph;
    Heartbeat heartbeat;
    const int switchAt = runMs / 2;
    QTimer::singleShot(300, &win, [&]() { win.pcMain->setCurrentWidget(shown); });
    QTimer::singleShot(switchAt, &win, [&]() {
      heartbeat.step(Step::Switch);
      win.pcMain->setCurrentWidget(other);
    });
    QTimer::singleShot(switchAt + 1000, &win, [&]() { win.pcMain->setCurrentWidget(shown); });
    QTimer::singleShot(switchAt + 2000, &win, [&]() { heartbeat.step(Step::Run); });
    QTimer::singleShot(runMs, &win, [&]() {
      heartbeat.step(Step::Stop);
      win.imSTOPMouseDown();
    });
    heartbeat.start();
    win.imSTARTMouseDown();
    QEventLoop after;
    QTimer::singleShot(1500, &after, &QEventLoop::quit);
    after.exec();
    heartbeat.beat();
    setMessagePump(previous);
    maxStall = std::max(maxStall, heartbeat.maxStallMs());
    maxStallCpu = std::max(maxStallCpu, heartbeat.maxStallCpuMs());
    maxStallAt = heartbeat.maxStallAtS();
    for (int s = 0; s < static_cast<int>(Step::Count); ++s)
      stall[s] = std::max(stall[s], heartbeat.stallMs(static_cast<Step>(s)));
    samples = win.acq.sampleCount;
  }
  state.counters["max_stall_ms"] = maxStall;
  state.counters["max_stall_cpu_ms"] = maxStallCpu;
  state.counters["max_stall_at_s"] = maxStallAt;
  state.counters["stall_run_ms"] = stall[static_cast<int>(Step::Run)];
  state.counters["stall_switch_ms"] = stall[static_cast<int>(Step::Switch)];
  state.counters["stall_stop_ms"] = stall[static_cast<int>(Step::Stop)];
  state.counters["samples"] = samples;
}
BENCHMARK(BM_WindowStall)
    ->ArgNames({"meters", "graph", "at_once", "s", "x_auto"})
    ->Args({2, 0, 0, 8, 0})
    ->Args({2, 1, 0, 8, 0})
    ->Args({16, 0, 0, 8, 0})
    ->Args({16, 1, 0, 8, 0})
    ->Args({16, 0, 1, 30, 0})
    ->Args({16, 1, 1, 30, 0})
    ->Args({16, 1, 1, 30, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace zerin
