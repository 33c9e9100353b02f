#include "app/headless/headless_run.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/headless/headless_bulk.h"
#include "app/headless/headless_bulk_events.h"
#include "app/headless/headless_rack.h"
#include "app/headless/headless_settings.h"
#include "app/headless/monitor_printer.h"
#include "app/headless/service_notify.h"
#include "app/headless/stats_printer.h"
#include "rack/channel_map.h"
#include "rack/rack.h"
#include "rack/references.h"
#include "run/acquisition.h"
#include "run/data_file_keeper.h"
#include "run/run_controller.h"
#include "run/run_journal_keeper.h"
#include "run/run_monitor.h"
#include "run/run_report.h"
#include "storage/data_file_name.h"
#include "store/pg.h"
#include "store/run_feed.h"
#include "store/store_close.h"
#include "store/store_sink.h"
#include "usb/version.h"

namespace zerin {

namespace {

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

// One headless run, step by step: each step returns the program's exit status when the run
// cannot go on, and nothing when it can.
class HeadlessSession {
 public:
  using Step = std::optional<int>;
  HeadlessSession(const HeadlessOptions& options, std::FILE* out, std::FILE* err)
      : options_(options), out_(out), err_(err) {}

  Step OpenRack();
  Step MakePlan();
  Step PrepareFileName();
  Step ChooseChannels();
  Step OpenJournal();
  Step OpenDataFile();
  Step OpenStore();
  Step OpenMonitor();
  void Measure();
  int Finish();

 private:
  int fail(int status, const std::string& text) {
    prompts_.tell(text);
    return status;
  }
  const char* modeName() const { return options_.continuous ? "continuous" : "timed"; }
  std::string statusLine();
  void showProgress();

  const HeadlessOptions& options_;
  std::FILE* out_;
  std::FILE* err_;
  HeadlessPrompts prompts_{err_};
  ScopedPrompts usePrompts_{prompts_};
  RackOpener opener_{options_.backend};
  StopOnSignal signal_;
  DeviceRack rack_;
  ChannelMap map_{rack_};
  Acquisition acq_{rack_, map_};
  ProgramPaths paths_;
  std::optional<Settings> settings_;
  HeadlessPlan plan_;
  std::string journalPath_{options_.journal};
  std::string reportPath_{options_.report};  // date fields filled in
  std::vector<int> tickedSlots_;
  bool redrawn_ = false;  // status lines were printed below the in-place table
  RunJournalKeeper journal_{rack_, map_};
  DataFileKeeper dataFile_{rack_, map_, acq_};
  std::unique_ptr<StoreSink> store_;
  std::unique_ptr<StoreRunFeed> storeFeed_;
  RunMonitor monitor_{rack_, map_, acq_};
  HeadlessHooks hooks_;
  std::unique_ptr<RunController> run_;
  StatsPrinter printer_{out_, isatty(fileno(out_)) != 0};
  bool inPlace_ = isatty(fileno(out_)) != 0;
  StoreStatus::State storeShown_ = StoreStatus::State::Starting;
  bool spoolShown_ = true;  // whether the spool was last shown as writable
  double seconds_ = 0;
  // The service manager, when one started the program: told when the run goes, that each cycle
  // was taken, and why the run ends.
  ServiceNotifier service_;
  bool inCycle_ = false;
};

HeadlessSession::Step HeadlessSession::OpenRack() {
  return OpenHeadlessRack(opener_, rack_, out_, err_);
}

HeadlessSession::Step HeadlessSession::MakePlan() {
  paths_ = options_.paths ? *options_.paths : currentProgramPaths(options_.settingsFile);
  const SettingsSource source = adoptSettingsFile(paths_);
  if (!source.note.empty()) std::fprintf(out_, "%s\n", source.note.c_str());
  std::string settingsNote;
  settings_ = ReadHeadlessSettings(source.file, rack_.totalChannels, settingsNote);
  std::fprintf(out_, "%s\n", settingsNote.c_str());
  plan_ = PlanHeadlessRun(options_, settings_ ? &*settings_ : nullptr, paths_.startFolder,
                          rack_.totalChannels);
  return PrepareFileName();
}

// The data file's name with its date and time fields filled in, checked for room for its
// journal and continuations, its folder made; an existing file is refused unless --append or
// --overwrite says what to do with it: without anyone to ask, nothing is replaced unasked.
HeadlessSession::Step HeadlessSession::PrepareFileName() {
  const LocalDateTime startedAt = clock().localNow();
  std::string error;
  if (!journalPath_.empty() && !ExpandDateFields(journalPath_, startedAt, journalPath_, error))
    return fail(2, error);
  // The report is written at the end; an existing one is refused now, before anything is run.
  if (!reportPath_.empty() && !ExpandDateFields(reportPath_, startedAt, reportPath_, error))
    return fail(2, error);
  if (!reportPath_.empty() && !options_.overwrite &&
      QFileInfo::exists(QString::fromStdString(reportPath_)))
    return fail(2, "the report " + reportPath_ +
                       " exists and is left as it is: give --overwrite to replace it, or name "
                       "another file (date fields such as %Y-%m-%d_%H%M%S make one per run)");
  if (plan_.kind == DataFileKind::None) return {};
  // A name of dates and times is a series of files, made in folders that may not exist yet.
  const bool series = HasDateFields(plan_.fileName);
  if (!ExpandDateFields(plan_.fileName, startedAt, plan_.fileName, error)) return fail(2, error);
  if (!DataFileNameFits(plan_.fileName, plan_.kind == DataFileKind::Xls, error))
    return fail(2, error);
  const QFileInfo file(QString::fromStdString(plan_.fileName));
  if (file.exists() && !options_.append && !options_.overwrite)
    return fail(2, std::string("the data file ") +
                       (plan_.fileFromSettings ? "of the settings, " : "") + plan_.fileName +
                       ", exists and is left as it is: give --append to continue it or "
                       "--overwrite to start it again, or name another file (--no-file for none)");
  if (series && !QDir().mkpath(file.absolutePath()))
    return fail(
        2, "cannot make the folder " + file.absolutePath().toStdString() + " of the data file");
  return {};
}

HeadlessSession::Step HeadlessSession::ChooseChannels() {
  for (int g = 0; g < rack_.totalChannels; ++g)
    if (TCHRecord* r = rack_.record(g)) r->active = plan_.active[static_cast<size_t>(g)];
  for (int g : options_.channels)
    if (g >= rack_.totalChannels)
      std::fprintf(err_, "zerin: channel %d is beyond the %d channels of the rack\n", g + 1,
                   rack_.totalChannels);
  map_.Fill();
  std::string error;
  if (options_.waveLength > 0 && !SelectWaveLength(rack_, options_.waveLength, error))
    return fail(2, error);
  rack_.AutoRange();
  rack_.Remote(true);
  for (int g = 0; g < rack_.totalChannels; ++g)
    if (map_.measured(g)) tickedSlots_.push_back(g);
  if (tickedSlots_.empty()) return fail(1, "none of the chosen channels is present");

  acq_.health.memo = [this](const std::string& line) {
    std::fprintf(out_, "%s\n", line.c_str());
    redrawn_ = true;
  };
  acq_.options.relative = plan_.relative;
  acq_.options.measureTemperature = plan_.measureTemperature;
  acq_.options.showGraph = false;
  TUSBOPM* meter0 = rack_.meter(0);
  acq_.options.waveLengthText =
      std::to_string(meter0->waveTable[meter0->chBuffer[0].waveIndex & 7]);
  return {};
}

// The run journal, named by --journal, else beside the data file; then the references of a
// relative run, which the journal records.
HeadlessSession::Step HeadlessSession::OpenJournal() {
  const std::string path = !journalPath_.empty()              ? journalPath_
                           : plan_.kind != DataFileKind::None ? JournalPathFor(plan_.fileName)
                                                              : std::string();
  if (!path.empty()) {
    std::string error;
    if (!journal_.Open(path, error)) return fail(1, error);
    std::fprintf(out_, "Journal: %s\n", path.c_str());
    // A failed journal write is told once, and stops the run when so chosen.
    journal_.onError = [this](const std::string& text) { dataFile_.JournalFailed(text); };
    journal_.Attach(acq_, dataFile_);
  }
  if (plan_.relative) TakeReferences(rack_, map_, journal_.feed);
  return {};
}

// The data file started afresh, or continued with --append, and what the run writes before its
// first sample; its failures are printed once until a write succeeds again.
HeadlessSession::Step HeadlessSession::OpenDataFile() {
  if (plan_.kind == DataFileKind::None) return {};
  std::fprintf(out_, "Data file%s: %s (%s%s)\n", plan_.fileFromSettings ? " (settings)" : "",
               plan_.fileName.c_str(), plan_.kind == DataFileKind::Xls ? "XLS" : "CSV",
               options_.append ? ", appending" : "");
  dataFile_.SetKind(plan_.kind);
  dataFile_.SetName(plan_.fileName);
  dataFile_.stopOnWriteFailure = plan_.stopOnWriteFailure;
  dataFile_.onFailure = [this](const std::string& text) { fail(1, text); };
  dataFile_.onNewFile = [this](const std::string& name) {
    std::fprintf(out_, "The sheet is full; the run goes on in %s\n", name.c_str());
  };
  std::string message;
  if (plan_.kind == DataFileKind::Xls && !dataFile_.ColumnsFit(message)) return fail(1, message);
  try {
    if (!dataFile_.OpenForRun(options_.append, options_.comment, options_.continuous)) return 1;
  } catch (const std::exception& e) {
    return fail(1, e.what());
  }
  acq_.record = dataFile_.CycleSink();
  // Each cycle tells the keeper whether the last write went well.
  acq_.beforeCycle = [this]() { dataFile_.CycleBegins(); };
  return {};
}

// The fleet store beside (or instead of) the data file: --store, else the settings' store.
HeadlessSession::Step HeadlessSession::OpenStore() {
  const std::string connection = !options_.store.empty() ? options_.store
                                 : settings_             ? settings_->storeConnection
                                                         : "";
  if (connection.empty()) return {};
  std::string error;
  if (!ValidConnectionString(connection, error)) return fail(2, "--store: " + error);
  StoreConfig config;
  config.conninfo = connection;
  makeFolder(paths_.stateFolder);
  config.spoolPath = paths_.spoolFile();
  config.station = options_.station;
  config.programVersion = GetAppVersion();
  store_ = std::make_unique<StoreSink>(config);
  storeFeed_ = std::make_unique<StoreRunFeed>(*store_, acq_, rack_, map_);
  storeFeed_->next = acq_.record;
  acq_.record = storeFeed_.get();
  acq_.health.memo = [memo = acq_.health.memo, feed = storeFeed_.get()](const std::string& line) {
    memo(line);
    feed->event("meter", line);
  };
  std::fprintf(out_, "Store%s: %s\n", options_.store.empty() ? " (settings)" : "",
               ConnectionWithoutPassword(connection).c_str());
  return {};
}

// The watch over the paths in front of the data file and the store: it sees every cycle and
// passes rows on at the record interval; its events and extremes go beside the data file.
HeadlessSession::Step HeadlessSession::OpenMonitor() {
  if (!plan_.monitorProblems.empty())
    std::fprintf(err_, "zerin: settings [Monitor]: %s\n", plan_.monitorProblems.c_str());
  monitor_.Configure(plan_.monitor);
  acq_.record = monitor_.Through(acq_.record);
  monitor_.journal = acq_.journal;
  monitor_.onFail = [this](int g, const std::string& why) {
    if (inPlace_) return;  // the table shows it
    std::fprintf(out_, "CH%d fails: %s\n", g + 1, why.c_str());
  };
  monitor_.onWriteError = [this](const std::string& text) { fail(1, text); };
  const bool file = plan_.kind != DataFileKind::None;
  const std::string events = !options_.events.empty() ? options_.events
                             : file                   ? EventsPathFor(plan_.fileName)
                                                      : std::string();
  const std::string extremes = file ? ExtremesPathFor(plan_.fileName) : std::string();
  std::string error;
  if (!monitor_.StartRun(events, extremes, error)) return fail(1, error);
  if (!monitor_.eventsPath().empty())
    std::fprintf(out_, "Events: %s\n", monitor_.eventsPath().c_str());
  if (!monitor_.extremesPath().empty())
    std::fprintf(out_, "Interval extremes: %s\n", monitor_.extremesPath().c_str());
  return {};
}

std::string HeadlessSession::statusLine() {
  std::string s = "samples: " + std::to_string(acq_.sampleCount);
  if (run_->testLength && !hooks_.timeLeftText.empty()) s += "   time left: " + hooks_.timeLeftText;
  if (dataFile_.writes()) s += "   file: " + dataFile_.name();
  if (store_) s += "   " + StoreStatusText(store_->status());
  if (monitor_.judging()) s += "   failed: " + std::to_string(monitor_.failedCount());
  if (monitor_.settings().eventDb > 0) s += "   events: " + std::to_string(monitor_.eventCount());
  return s;
}

// On a terminal the statistics table, redrawn in place; otherwise the store's state whenever it
// changes.
void HeadlessSession::showProgress() {
  if (store_ && !inPlace_) {
    const StoreStatus s = store_->status();
    // A spool that cannot be written is told as soon as it happens, and again when it can.
    if (s.state != storeShown_ || s.spoolError.empty() != spoolShown_) {
      storeShown_ = s.state;
      spoolShown_ = s.spoolError.empty();
      std::fprintf(out_, "%s\n", StoreStatusText(s).c_str());
      std::fflush(out_);
    }
  }
  if (!inPlace_) return;
  if (redrawn_) printer_.restart();
  redrawn_ = false;
  printer_.print(acq_, tickedSlots_, statusLine());
}

void HeadlessSession::Measure() {
  QEventLoop loop;
  run_ = std::make_unique<RunController>(acq_, rack_, hooks_);
  RunController& run = *run_;
  // However the run ends (its test length, Ctrl-C), the loop ends with it.
  QObject::connect(&run, &RunController::stateChanged, &loop, [&loop](RunState state) {
    if (state == RunState::Idle) loop.quit();
  });
  // On a failed write the run goes on with its records in memory, or stops when so chosen.
  dataFile_.run = &run;
  dataFile_.onStopRun = [this, &run]() {
    prompts_.tell("the run is stopped: its data file or its journal cannot be written");
    run.Stop();
  };
  run.periodMs = static_cast<int>(std::min<int64_t>(plan_.periodMs, INT32_MAX));
  run.periodSeconds = static_cast<int>(std::min<int64_t>(plan_.periodMs / 1000, INT32_MAX));
  run.testLength = plan_.lengthMs >= 0;
  run.testLengthSeconds =
      static_cast<int>(std::min<int64_t>((plan_.lengthMs + 999) / 1000, INT32_MAX));

  QTimer display;
  QObject::connect(&display, &QTimer::timeout, [this]() { showProgress(); });
  display.start(250);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [this, &run]() {
    if (StopOnSignal::requested()) run.Stop();
    // Between cycles (a long period) the program is alive while it waits; inside one, only the
    // cycle itself tells, so that a cycle stuck in a meter's wait is noticed.
    if (!inCycle_) service_.alive(clock().monotonicMillis());
  });
  watch.start(50);
  // Each cycle tells the service manager that it was taken.
  acq_.beforeCycle = [this, before = acq_.beforeCycle]() {
    if (before) before();
    inCycle_ = true;
    service_.alive(clock().monotonicMillis());
  };
  acq_.onSample = [this, after = acq_.onSample](int n) {
    if (after) after(n);
    inCycle_ = false;
  };

  std::string storeNote;
  if (storeFeed_)
    storeNote =
        storeFeed_->runStarted(modeName(), plan_.periodMs, plan_.relative, options_.comment);
  const uint64_t startedAt = clock().monotonicMillis();
  std::fprintf(out_, "Measuring %d channel(s)%s; Ctrl-C stops.\n",
               static_cast<int>(tickedSlots_.size()), options_.continuous ? " continuously" : "");
  journal_.RunStarted(modeName(), plan_.periodMs, plan_.lengthMs, plan_.relative, acq_.sampleCount);
  if (!storeNote.empty()) journal_.feed.StoreNote(storeNote);
  service_.ready("Measuring " + std::to_string(tickedSlots_.size()) + " channel(s)" +
                 (dataFile_.writes() ? " into " + dataFile_.name() : std::string()));
  if (options_.continuous) {
    run.RunContinuous();
  } else {
    run.StartRun();
    if (run.going()) loop.exec();
  }
  display.stop();
  watch.stop();
  dataFile_.run = nullptr;
  seconds_ = (clock().monotonicMillis() - startedAt) / 1000.0;
}

// The summary, the journal's and the store's end of the run, and the data file closed whatever
// ended the run, a meter lost for good included.
int HeadlessSession::Finish() {
  if (StopOnSignal::requested())
    service_.stopping("Ending the run" + std::string(StopOnSignal::how()));
  std::fprintf(out_, "\nSummary: %d sample(s) of %d channel(s) in %.1f s%s\n", acq_.sampleCount,
               static_cast<int>(tickedSlots_.size()), seconds_,
               StopOnSignal::requested() ? StopOnSignal::how()
               : dataFile_.stoppedRun()  ? " (stopped: the data file cannot be written)"
               : hooks_.ended            ? " (test length reached)"
                                         : "");
  for (const auto& line : StatsPrinter::lines(acq_, tickedSlots_, plan_.relative))
    std::fprintf(out_, "%s\n", line.c_str());
  for (const auto& line : acq_.health.Summary()) std::fprintf(out_, "%s\n", line.c_str());
  // The interval begun becomes a row before the data file closes; open events end.
  monitor_.EndRun();
  // The change table when the watch was asked for (an option or a [Monitor] key).
  if (!options_.monitorGiven.empty() || !(plan_.monitor == MonitorSettings()))
    for (const auto& line : MonitorLines(monitor_, tickedSlots_))
      std::fprintf(out_, "%s\n", line.c_str());
  const bool lost = acq_.health.anyGone();
  bool storeFailed = false;
  journal_.RunEnded(acq_.sampleCount, StopOnSignal::requested() ? "signal"
                                      : dataFile_.stoppedRun()  ? "data file"
                                      : lost                    ? "fault"
                                      : hooks_.ended            ? "test length"
                                                                : "stop");
  if (store_) {
    storeFeed_->runEnded(dataFile_.stoppedRun() ? "data file"
                         : lost                 ? "meter lost"
                         : hooks_.ended         ? "test length"
                                                : "stopped");
    storeFailed = !ReportStoreClose(*store_, static_cast<int>(options_.storeCloseMs), out_, err_);
  }
  bool whole = true;
  if (dataFile_.writes()) {
    dataFile_.EndRun(false);
    whole = !dataFile_.anyFailed();
    if (!whole) fail(1, "some records could not be written to " + dataFile_.name());
    std::fprintf(out_, "Data file: %s\n", dataFile_.name().c_str());
  }
  if (monitor_.filesFailed()) whole = false;  // told as it happened
  journal_.Close();
  if (dataFile_.journalFailed()) {
    whole = false;
    fail(1, "some entries could not be written to the run journal " + journal_.path());
  }
  if (!reportPath_.empty()) {
    std::string error;
    const RunReport report = GatherReport(
        monitor_, acq_, rack_, map_, journal_.feed,
        {{"Mode",
          std::string(modeName()) + (plan_.relative ? ", relative power" : ", absolute power")},
         {"Period ms", options_.continuous ? "continuous" : std::to_string(plan_.periodMs)},
         {"Samples", std::to_string(acq_.sampleCount)},
         {"Data file", plan_.kind == DataFileKind::None ? "none" : plan_.fileName}});
    if (WriteReport(reportPath_, report, error)) {
      std::fprintf(out_, "Report: %s\n", reportPath_.c_str());
    } else {
      whole = false;
      fail(1, "the report: " + error);
    }
  }
  if (lost) return fail(1, "a meter was lost and did not come back");
  // Values that stand in for readings that did not arrive are in the data: the run is not whole.
  int standIns = 0;
  for (int d = 0; d < rack_.USBDevices; ++d) standIns += acq_.health.state(d).replacedReadings;
  if (standIns > 0)
    return fail(1, std::to_string(standIns) +
                       " value(s) stand in for readings that did not arrive (the journal says "
                       "which)");
  return whole && !storeFailed ? 0 : 1;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options, std::FILE* out, std::FILE* err) {
  int argc = 1;
  char name[] = "zerin";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

  HeadlessSession session(options, out, err);
  using S = HeadlessSession;
  for (auto step : {&S::OpenRack, &S::MakePlan, &S::ChooseChannels, &S::OpenJournal,
                    &S::OpenDataFile, &S::OpenStore, &S::OpenMonitor})
    if (const S::Step status = (session.*step)()) return *status;
  session.Measure();
  return session.Finish();
}

int HeadlessMain(const std::vector<std::string>& args) {
  // Asked anywhere on the line, help and version come before everything else.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(HeadlessHelp(), stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("zerin %s\n", GetAppVersion().c_str());
      return 0;
    }
  }
  // Under a service manager the output goes to its journal: a line at a time, as it is printed.
  if (!isatty(fileno(stdout))) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (IsHeadlessBulkEvents(args)) {
    HeadlessBulkEventsOptions events;
    std::string error;
    if (!ParseHeadlessBulkEventsOptions(args, events, error)) {
      std::fprintf(stderr, "zerin: %s\n", error.c_str());
      return 2;
    }
    return RunHeadlessBulkEvents(events, stdout, stderr);
  }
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
