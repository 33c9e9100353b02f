#include "app/headless/headless_run.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "app/headless/headless_bulk.h"
#include "app/headless/headless_data_file.h"
#include "app/headless/headless_settings.h"
#include "app/headless/stats_printer.h"
#include "measurement/acquisition.h"
#include "measurement/channel_map.h"
#include "measurement/csv_record_sink.h"
#include "measurement/rack.h"
#include "measurement/references.h"
#include "measurement/run_controller.h"
#include "measurement/run_journal_feed.h"
#include "seams/prompts.h"
#include "seams/pump.h"
#include "store/pg.h"
#include "store/run_feed.h"
#include "store/store_sink.h"
#include "usb/delay.h"
#include "usb/link.h"
#include "usb/version.h"

namespace zerin {

namespace {

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

class HeadlessHooks final : public RunHooks {
 public:
  void timeLeft(const std::string& text) override { timeLeftText = text; }
  void endedByTestLength() override { ended = true; }
  std::string timeLeftText;
  bool ended = false;
};

// Puts every channel of every meter on the wave index of `waveLength` (within 5 nm).
bool SelectWaveLength(DeviceRack& rack, int waveLength, std::string& error) {
  for (int d = 0; d < rack.USBDevices; ++d) {
    TUSBOPM* m = rack.meter(d);
    int found = -1;
    for (int k = 0; k < kWaveIndexes && found < 0; ++k)
      if (m->waveTable[k] != 0 && std::abs(m->waveTable[k] - waveLength) <= 5) found = k;
    if (found < 0) {
      error = "meter " + std::to_string(d) + " (" + m->deviceDesc + ") has no wavelength near " +
              std::to_string(waveLength) + " nm";
      return false;
    }
    for (int c = 0; c < kMaxChannels; ++c) {
      m->chBuffer[c].waveIndex = static_cast<uint8_t>(found);
      m->activeChannel = c;
      m->SetWaveIndex(static_cast<uint8_t>(found));
    }
  }
  return true;
}

// The RAII pieces a run installs: bridge, message pump, Ctrl-C handler.
struct Installed {
  explicit Installed(Bridge* b)
      : previousPump(setMessagePump([] { QCoreApplication::processEvents(); })) {
    setBridge(b);
    interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &previousInt);
    sigaction(SIGTERM, &sa, &previousTerm);
  }
  ~Installed() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    setMessagePump(previousPump);
    setBridge(nullptr);
  }
  MessagePump previousPump;
  struct sigaction previousInt {};
  struct sigaction previousTerm {};
};

}  // namespace

int RunHeadless(const HeadlessOptions& options, std::FILE* out, std::FILE* err) {
  int argc = 1;
  char name[] = "zerin";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

  std::string error;
  std::unique_ptr<Bridge> bridgeImpl = makeBridge(options.backend, error);
  if (!bridgeImpl) {
    std::fprintf(err, "zerin: %s\n", error.c_str());
    return 2;
  }
  Installed installed(bridgeImpl.get());

  GetFTDeviceCount();
  if (usbDeviceCount == 0) {
    std::fprintf(err, "zerin: no bridge device is attached (try --simulate 2)\n");
    return 1;
  }
  DeviceSelection selection;
  selection.usbDevices = static_cast<int>(usbDeviceCount);
  for (int i = 0; i < selection.usbDevices && i < kRackSlots; ++i) selection.selection.push_back(i);

  DeviceRack rack;
  const auto memo = [out](const std::string& line) { std::fprintf(out, "  %s\n", line.c_str()); };
  std::fprintf(out, "Opening %d meter(s)\n", static_cast<int>(selection.selection.size()));
  const DeviceRack::OpenResult opened = rack.OpenDevices(selection, memo);
  if (opened != DeviceRack::OpenResult::Opened) {
    std::fprintf(err, "zerin: no meter could be opened\n");
    return 1;
  }

  const std::string appPath =
      options.appPath.empty() ? QDir::currentPath().toStdString() : options.appPath;
  std::string settingsNote;
  const std::optional<Settings> settings =
      ReadHeadlessSettings(appPath, rack.totalChannels, settingsNote);
  std::fprintf(out, "%s\n", settingsNote.c_str());
  const HeadlessPlan plan =
      PlanHeadlessRun(options, settings ? &*settings : nullptr, appPath, rack.totalChannels);
  // The window asks before it overwrites the data file of its settings; without anyone to ask,
  // such a file is only ever continued, and only when told so.
  if (plan.fileFromSettings && !options.append &&
      QFileInfo::exists(QString::fromStdString(plan.fileName))) {
    std::fprintf(err,
                 "zerin: the data file of the settings, %s, exists: give --append to continue it, "
                 "or name another file with --csv or --xls (--no-file for none)\n",
                 plan.fileName.c_str());
    return 2;
  }

  ChannelMap map(rack);
  for (int g = 0; g < rack.totalChannels; ++g)
    if (TCHRecord* r = rack.record(g)) r->active = plan.active[static_cast<size_t>(g)];
  {
    for (int g : options.channels)
      if (g >= rack.totalChannels)
        std::fprintf(err, "zerin: channel %d is beyond the %d channels of the rack\n", g + 1,
                     rack.totalChannels);
  }
  map.Fill();
  if (options.waveLength > 0 && !SelectWaveLength(rack, options.waveLength, error)) {
    std::fprintf(err, "zerin: %s\n", error.c_str());
    return 2;
  }
  rack.AutoRange();
  rack.Remote(true);

  std::vector<int> tickedSlots;
  for (int g = 0; g < rack.totalChannels; ++g)
    if (map.measured(g)) tickedSlots.push_back(g);
  if (tickedSlots.empty()) {
    std::fprintf(err, "zerin: none of the chosen channels is present\n");
    return 1;
  }

  Acquisition acq(rack, map);
  bool redrawn = false;
  acq.health.memo = [out, &redrawn](const std::string& line) {
    std::fprintf(out, "%s\n", line.c_str());
    redrawn = true;
  };
  acq.options.relative = plan.relative;
  acq.options.measureTemperature = plan.measureTemperature;
  acq.options.showGraph = false;
  TUSBOPM* meter0 = rack.meter(0);
  acq.options.waveLengthText = std::to_string(meter0->waveTable[meter0->chBuffer[0].waveIndex & 7]);
  // The run journal: named by --journal, else beside the data file.
  RunJournal journal;
  RunJournalFeed feed(rack, map);
  const std::string journalPath = !options.journal.empty()          ? options.journal
                                  : plan.kind != DataFileKind::None ? JournalPathFor(plan.fileName)
                                                                    : std::string();
  if (!journalPath.empty()) {
    if (!journal.Open(journalPath, GetAppVersion(), error)) {
      std::fprintf(err, "zerin: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(out, "Journal: %s\n", journalPath.c_str());
    feed.journal = &journal;
    acq.journal = &journal;
    acq.health.onEvent = [&feed](int d, const std::string& text) { feed.MeterNote(d, text); };
  }

  if (plan.relative) {
    TickDelay(100);
    CaptureReferences(rack, map);
    feed.ReferencesCaptured();
  }

  HeadlessDataFile dataFile(rack, map, out, err);
  dataFile.journal = feed.journal;
  if (plan.kind != DataFileKind::None) {
    std::fprintf(out, "Data file%s: %s (%s%s)\n", plan.fileFromSettings ? " (settings)" : "",
                 plan.fileName.c_str(), plan.kind == DataFileKind::Xls ? "XLS" : "CSV",
                 options.append ? ", appending" : "");
    if (!dataFile.Open(plan.kind, plan.fileName, options.append, options.comment,
                       options.continuous))
      return 1;
    acq.record = dataFile.sink();
  }

  // The fleet store beside (or instead of) the data file: --store, else the settings' store.
  std::unique_ptr<StoreSink> store;
  std::unique_ptr<StoreRunFeed> storeFeed;
  const std::string storeConnection = !options.store.empty() ? options.store
                                      : settings             ? settings->storeConnection
                                                             : "";
  if (!storeConnection.empty()) {
    if (!ValidConnectionString(storeConnection, error)) {
      std::fprintf(err, "zerin: --store: %s\n", error.c_str());
      return 2;
    }
    StoreConfig config;
    config.conninfo = storeConnection;
    config.spoolPath = appPath + "/store.spool";
    config.station = options.station;
    config.programVersion = GetAppVersion();
    store = std::make_unique<StoreSink>(config);
    storeFeed = std::make_unique<StoreRunFeed>(*store, acq, rack, map);
    storeFeed->next = acq.record;
    acq.record = storeFeed.get();
    acq.health.memo = [memo = acq.health.memo, feed = storeFeed.get()](const std::string& line) {
      memo(line);
      feed->event("meter", line);
    };
    std::fprintf(out, "Store%s: %s\n", options.store.empty() ? " (settings)" : "",
                 ConnectionWithoutPassword(storeConnection).c_str());
  }

  QEventLoop loop;
  HeadlessHooks hooks;
  RunController run(acq, rack, hooks);
  // However the run ends (its test length, Ctrl-C), the loop ends with it.
  QObject::connect(&run, &RunController::stateChanged, &loop, [&loop](RunState state) {
    if (state == RunState::Idle) loop.quit();
  });
  // On a failed write the run goes on with its records in memory, or stops when so chosen.
  bool stoppedByFile = false;
  dataFile.onFailure = [&]() {
    if (!plan.stopOnWriteFailure || !run.going() || stoppedByFile) return;
    stoppedByFile = true;
    std::fprintf(err, "zerin: the run is stopped: its data file cannot be written\n");
    run.Stop();
  };
  run.periodMs = static_cast<int>(std::min<int64_t>(plan.periodMs, INT32_MAX));
  run.periodSeconds = static_cast<int>(std::min<int64_t>(plan.periodMs / 1000, INT32_MAX));
  run.testLength = plan.lengthMs >= 0;
  run.testLengthSeconds =
      static_cast<int>(std::min<int64_t>((plan.lengthMs + 999) / 1000, INT32_MAX));

  StatsPrinter printer(out, isatty(fileno(out)) != 0);
  const bool inPlace = isatty(fileno(out)) != 0;
  const auto status = [&]() {
    std::string s = "samples: " + std::to_string(acq.sampleCount);
    if (run.testLength && !hooks.timeLeftText.empty()) s += "   time left: " + hooks.timeLeftText;
    if (dataFile.sink()) s += "   file: " + dataFile.fileName();
    if (store) s += "   " + StoreStatusText(store->status());
    return s;
  };
  // Without a terminal the store's state is printed whenever it changes.
  StoreStatus::State storeShown = StoreStatus::State::Starting;
  QTimer display;
  QObject::connect(&display, &QTimer::timeout, [&]() {
    if (store && !inPlace) {
      const StoreStatus s = store->status();
      if (s.state != storeShown) {
        storeShown = s.state;
        std::fprintf(out, "%s\n", StoreStatusText(s).c_str());
        std::fflush(out);
      }
    }
    if (!inPlace) return;
    if (redrawn) printer.restart();  // status lines were printed below the table
    redrawn = false;
    printer.print(acq, tickedSlots, status());
  });
  display.start(250);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&]() {
    if (interrupted) run.Stop();
  });
  watch.start(50);

  if (storeFeed)
    storeFeed->runStarted(options.continuous ? "continuous" : "timed", plan.periodMs, plan.relative,
                          options.comment);
  const uint64_t startedAt = clock().monotonicMillis();
  std::fprintf(out, "Measuring %d channel(s)%s; Ctrl-C stops.\n",
               static_cast<int>(tickedSlots.size()), options.continuous ? " continuously" : "");
  feed.RunStarted(options.continuous ? "continuous" : "timed", plan.periodMs, plan.lengthMs,
                  plan.relative, acq.sampleCount);
  if (options.continuous) {
    run.RunContinuous();
  } else {
    run.StartRun();
    if (run.going()) loop.exec();
  }
  display.stop();
  watch.stop();
  dataFile.onFailure = nullptr;
  const double seconds = (clock().monotonicMillis() - startedAt) / 1000.0;

  std::fprintf(out, "\nSummary: %d sample(s) of %d channel(s) in %.1f s%s\n", acq.sampleCount,
               static_cast<int>(tickedSlots.size()), seconds,
               interrupted     ? " (stopped by Ctrl-C)"
               : stoppedByFile ? " (stopped: the data file cannot be written)"
               : hooks.ended   ? " (test length reached)"
                               : "");
  for (const auto& line : StatsPrinter::lines(acq, tickedSlots, plan.relative))
    std::fprintf(out, "%s\n", line.c_str());
  for (const auto& line : acq.health.Summary()) std::fprintf(out, "%s\n", line.c_str());
  const bool lost = acq.health.anyGone();
  feed.RunEnded(acq.sampleCount, interrupted     ? "signal"
                                 : stoppedByFile ? "data file"
                                 : lost          ? "fault"
                                 : hooks.ended   ? "test length"
                                                 : "stop");
  if (store) {
    storeFeed->runEnded(stoppedByFile ? "data file"
                        : lost        ? "meter lost"
                        : hooks.ended ? "test length"
                                      : "stopped");
    // What the server does not take within a few seconds waits in the spool for the next run.
    const StoreStatus s = store->close(10000);
    std::fprintf(out, "%s\n", StoreStatusText(s).c_str());
    if (s.waiting > 0)
      std::fprintf(out, "Store: %lld sample(s) wait in %s for the next run\n",
                   static_cast<long long>(s.waiting), store->spoolPath().c_str());
  }
  // The data file is closed whatever ended the run, a meter lost for good included.
  bool whole = true;
  if (dataFile.sink()) {
    whole = dataFile.Close();
    std::fprintf(out, "Data file: %s\n", dataFile.fileName().c_str());
  }
  if (lost) {
    std::fprintf(err, "zerin: a meter was lost and did not come back\n");
    return 1;
  }
  return whole ? 0 : 1;
}

int HeadlessMain(const std::vector<std::string>& args) {
  if (IsHeadlessBulk(args)) {
    HeadlessBulkOptions bulk;
    std::string error;
    if (!ParseHeadlessBulkOptions(args, bulk, error)) {
      std::fprintf(stderr, "zerin: %s\n", error.c_str());
      return 2;
    }
    return RunHeadlessBulk(bulk, stdout, stderr);
  }
  HeadlessOptions options;
  std::string error;
  if (!ParseHeadlessOptions(args, options, error)) {
    std::fprintf(stderr, "zerin: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(HeadlessHelp(), stdout);
    return 0;
  }
  return RunHeadless(options, stdout, stderr);
}

}  // namespace zerin
