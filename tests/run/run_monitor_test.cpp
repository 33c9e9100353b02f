// The watch over many paths: change from the start with the monitor's correction, pass or fail,
// transient events, rows at a record interval; the pieces on tables of scripted values, and the
// whole through the real cycle on a simulated meter with its files in a folder of their own.
#include "run/run_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rack/transient_detector.h"
#include "run/change_history.h"
#include "run/change_tracker.h"
#include "run/interval_recorder.h"
#include "run/limit_judge.h"
#include "storage/file_io.h"
#include "two_channel_rack.h"

namespace zerin {
namespace {

std::vector<std::string> fileLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t comma = line.find(',', at);
    out.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

// ---- change ------------------------------------------------------------------------------

// A common drift of the source under every channel of meter 0 and meter 1, each channel with
// a small path change of its own: with a monitor channel, each corrected change is the path's
// own; without, the drift shows. Least and most follow the corrected change.
TEST(ChangeTracker, TheMonitorTakesTheCommonDriftOff) {
  struct Case {
    const char* name;
    bool fromReference;
    bool monitorOnMeter0;
  } cases[] = {{"start, monitor", false, true},
               {"start, none", false, false},
               {"reference, monitor", true, true},
               {"reference, none", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorSettings s;
    s.fromReference = c.fromReference;
    if (c.monitorOnMeter0) s.monitor[0] = 23;
    ChangeTracker t;
    t.Configure(s);
    const int paths[] = {0, 5, 23, 24, 30};
    const double reference = -12.0;
    std::vector<double> least(64, 1e9), most(64, -1e9);
    for (int cycle = 0; cycle < 200; ++cycle) {
      const double drift = 0.01 * cycle;  // dB, common to every path of both meters
      for (int g : paths) {
        const double own = g == 23 ? 0 : 0.001 * g * std::sin(cycle * 0.1);
        const double p = -10.0 - 0.5 * g + drift + own;
        t.Value(g, p, reference, p);
      }
      t.EndCycle();
      for (int g : paths) {
        const double own = g == 23 ? 0 : 0.001 * g * std::sin(cycle * 0.1);
        const double p = -10.0 - 0.5 * g + drift + own;
        double expected = c.fromReference ? p - reference : own + drift;
        if (c.monitorOnMeter0 && g < 24 && g != 23)
          expected -= c.fromReference ? (-10.0 - 0.5 * 23 + drift) - reference : drift;
        ASSERT_NEAR(t.of(g).now, expected, 1e-9) << "slot " << g << " cycle " << cycle;
        least[g] = std::min(least[g], expected);
        most[g] = std::max(most[g], expected);
      }
    }
    for (int g : paths) {
      EXPECT_NEAR(t.of(g).least, least[g], 1e-9) << g;
      EXPECT_NEAR(t.of(g).most, most[g], 1e-9) << g;
    }
  }
}

// A cycle without the monitor's reading gives its meter's other channels no change at all
// (rather than an uncorrected one); the next cycle with it goes on as before.
TEST(ChangeTracker, NoMonitorReadingNoChange) {
  MonitorSettings s;
  s.monitor[0] = 0;
  ChangeTracker t;
  t.Configure(s);
  t.Value(0, -10, 0, -10);
  t.Value(1, -20, 0, -20);
  t.EndCycle();
  t.Value(1, -25, 0, -25);  // the monitor's reading did not arrive
  EXPECT_EQ(t.EndCycle(), std::vector<int>{});
  EXPECT_EQ(t.of(1).least, 0);
  t.Value(0, -11, 0, -11);
  t.Value(1, -22, 0, -22);
  t.EndCycle();
  EXPECT_DOUBLE_EQ(t.of(1).now, -1);
}

// ---- limits ------------------------------------------------------------------------------

TEST(LimitJudge, FailsBeyondALimitAndStaysFailed) {
  struct Case {
    const char* name;
    double limit, channelLimit, floor, ceiling;
    std::vector<std::pair<double, double>> samples;  // change, absolute
    bool failed;
    int firstSample;
  } cases[] = {
      {"within", 0.2, -1, NAN, NAN, {{0.1, -10}, {-0.2, -10}, {0.19, -10}}, false, -1},
      {"beyond, then back", 0.2, -1, NAN, NAN, {{0.1, -10}, {-0.21, -10}, {0, -10}}, true, 1},
      {"own limit wins", 0.2, 0.5, NAN, NAN, {{0.3, -10}, {-0.49, -10}, {0.6, -10}}, true, 2},
      {"own limit 0: none", 0.2, 0, NAN, NAN, {{3, -10}}, false, -1},
      {"floor", 0, -1, -30, NAN, {{0, -29}, {0, -30.5}}, true, 1},
      {"ceiling", 0, -1, NAN, 0, {{0, -1}, {0, 0.5}, {0, -1}}, true, 1},
      {"no change yet, floor", 0.2, -1, -30, NAN, {{NAN, -31}}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorSettings s;
    s.limitDb = c.limit;
    if (c.channelLimit >= 0) s.channelLimitDb[7] = c.channelLimit;
    s.floorDbm = c.floor;
    s.ceilingDbm = c.ceiling;
    LimitJudge j;
    j.Configure(s);
    int told = 0;
    for (size_t i = 0; i < c.samples.size(); ++i)
      told += j.Judge(7, static_cast<int>(i), c.samples[i].first, c.samples[i].second);
    EXPECT_EQ(j.of(7).failed, c.failed);
    EXPECT_EQ(told, c.failed ? 1 : 0);  // told once
    EXPECT_EQ(j.of(7).firstSample, c.firstSample);
    EXPECT_EQ(j.failedCount(), c.failed ? 1 : 0);
    EXPECT_EQ(j.failedSlots(), c.failed ? std::vector<int>{7} : std::vector<int>{});
    j.Reset();
    EXPECT_FALSE(j.of(7).failed);
  }
}

// ---- transient events --------------------------------------------------------------------

struct Drop {
  double atMs, lengthMs, depthDb;
};

// Samples every `periodMs` (with jitter) of a path with noise and scripted drops: every drop
// at least as long as the minimum (plus one period) is found once, its duration within one
// period; nothing else is found.
TEST(TransientDetector, FindsEachScriptedDropOnce) {
  struct Case {
    const char* name;
    double periodMs, minimumMs, noiseDb;
    std::vector<Drop> drops;
    int expected;  // events
  } cases[] = {
      {"none", 5, 20, 0.05, {}, 0},
      {"one long", 5, 20, 0.05, {{1000, 200, -3}}, 1},
      {"short ones are not events", 5, 50, 0.05, {{1000, 20, -3}, {2000, 30, -2}}, 0},
      {"several, rises too", 3, 10, 0.02, {{300, 40, -1}, {900, 15, 2}, {2000, 500, -6}}, 3},
      {"back to back", 2, 10, 0, {{500, 50, -1}, {580, 50, -1}}, 2},
      {"at the very start", 5, 10, 0, {{0, 100, -2}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransientDetector d;
    d.Configure(0.5, c.minimumMs, 4);
    std::vector<TransientEvent> found;
    d.onEvent = [&](const TransientEvent& e) { found.push_back(e); };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-c.noiseDb, c.noiseDb), jitter(0, 0.5);
    double t = 0;
    for (int64_t i = 0; t < 3000; ++i, t += c.periodMs + jitter(rng)) {
      double change = noise(rng);
      for (const Drop& drop : c.drops)
        if (t >= drop.atMs && t < drop.atMs + drop.lengthMs) change += drop.depthDb;
      d.Feed(2, ChangeSample{t, change, i});
    }
    d.Finish();
    ASSERT_EQ(static_cast<int>(found.size()), c.expected);
    for (size_t k = 0; k < found.size(); ++k) {
      const TransientEvent& e = found[k];
      const Drop* drop = nullptr;
      for (const Drop& dr : c.drops)
        if (e.start.ms >= dr.atMs && e.start.ms < dr.atMs + c.periodMs + 1) drop = &dr;
      ASSERT_NE(drop, nullptr) << "event at " << e.start.ms << " where nothing was scripted";
      EXPECT_EQ(e.slot, 2);
      EXPECT_NEAR(e.durationMs(), drop->lengthMs, c.periodMs + 0.5);
      EXPECT_NEAR(e.deepest, drop->depthDb, c.noiseDb + 1e-9);
      EXPECT_LT(std::fabs(e.after.change), 0.5);
      if (e.before.index >= 0) {
        EXPECT_LT(e.before.ms, e.start.ms);
        EXPECT_LT(std::fabs(e.before.change), 0.5);
      }
    }
  }
}

// ---- record interval ---------------------------------------------------------------------

struct Rows final : RecordSink {
  void beginSample(int sample, const LocalDateTime&, const std::string&, double,
                   const std::string&) override {
    numbers.push_back(sample);
    values.emplace_back();
  }
  void value(int slot, double x) override { values.back().push_back({slot, x}); }
  void endSample() override { ++ended; }
  std::vector<int> numbers;
  std::vector<std::vector<std::pair<int, double>>> values;
  int ended = 0;
};

// Each row holds its interval's mean of every slot, numbered 0, 1, 2, ...; the extremes file
// has each interval's least and most; every cycle lands in exactly one interval; stand-ins count
// only where an interval has nothing else.
TEST(IntervalRecorder, RowsCarryTheirIntervals) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zerin-interval-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    double periodMs;
    int64_t intervalMs;
    int cycles;
  } cases[] = {{1, 10, 95}, {3.3, 100, 400}, {50, 20, 30}, {7, 1000, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervalMs);
    IntervalRecorder r;
    r.Configure(c.intervalMs);
    std::string error;
    const auto path = dir / "x.minmax.csv";
    std::filesystem::remove(path);
    ASSERT_TRUE(r.OpenExtremes(path.string(), {1, 3}, error)) << error;
    Rows rows;
    std::vector<std::vector<double>> expected;  // per row: values of slot 1
    std::vector<double> gathered;
    double standInOnly = NAN;
    for (int i = 0; i < c.cycles; ++i) {
      const double ms = i * c.periodMs;
      r.Begin(i, LocalDateTime{}, "s", 20, "1310", ms);
      const double v = std::sin(i * 0.37) * 3;
      r.Value(1, v, false);
      r.Value(3, -7, true);  // never a valid reading: the stand-in goes on the row
      gathered.push_back(v);
      standInOnly = -7;
      const size_t before = rows.numbers.size();
      r.End(&rows, "+00:00");
      if (rows.numbers.size() > before) {
        expected.push_back(gathered);
        gathered.clear();
      }
    }
    r.Flush(&rows, "+00:00");
    if (!gathered.empty()) expected.push_back(gathered);
    r.CloseExtremes();
    ASSERT_EQ(rows.numbers.size(), expected.size());
    size_t cycles = 0;
    const auto lines = fileLines(path);
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(lines[0], "Row,Time,CH2 least,CH2 most,CH4 least,CH4 most");
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(rows.numbers[k], static_cast<int>(k));
      double sum = 0, lo = 1e9, hi = -1e9;
      for (double v : expected[k]) sum += v, lo = std::min(lo, v), hi = std::max(hi, v);
      cycles += expected[k].size();
      ASSERT_EQ(rows.values[k].size(), 2u);
      EXPECT_NEAR(rows.values[k][0].second, sum / expected[k].size(), 1e-12);
      EXPECT_EQ(rows.values[k][1].second, standInOnly);
      const auto f = fields(lines[k + 1]);
      ASSERT_EQ(f.size(), 6u);
      EXPECT_NEAR(std::stod(f[2]), lo, 1e-4);
      EXPECT_NEAR(std::stod(f[3]), hi, 1e-4);
      EXPECT_EQ(f[4], "");  // no valid reading in the interval: no least or most
      // Only the first row stands alone; later ones span about one interval.
      if (k > 0 && k + 1 < expected.size()) {
        EXPECT_NEAR(expected[k].size() * c.periodMs, std::max<double>(c.intervalMs, c.periodMs),
                    c.periodMs + 1e-9);
      }
    }
    EXPECT_EQ(cycles, static_cast<size_t>(c.cycles));  // no cycle lost, none twice
    EXPECT_EQ(rows.ended, static_cast<int>(expected.size()));
  }
  std::filesystem::remove_all(dir);
}

// ---- change history ----------------------------------------------------------------------

// However long the run, the buckets stay within their number, and every change added lies
// within its bucket's least and most; merged buckets keep the extremes.
TEST(ChangeHistory, BoundedAndKeepsTheExtremes) {
  ChangeHistory h(0.01);
  double lo = 1e9, hi = -1e9;
  for (int i = 0; i < 200000; ++i) {
    const double change = std::sin(i * 0.001) + (i == 123456 ? -9 : 0);
    h.Add(5, i * 0.005, change);
    lo = std::min(lo, change);
    hi = std::max(hi, change);
  }
  ASSERT_LE(h.used(), ChangeHistory::kBuckets);
  const ChangeHistory::Bucket* b = h.of(5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(h.of(6), nullptr);
  float least = 1e9f, most = -1e9f;
  for (int i = 0; i < h.used(); ++i) {
    if (std::isnan(b[i].least)) continue;
    least = std::min(least, b[i].least);
    most = std::max(most, b[i].most);
  }
  EXPECT_NEAR(least, lo, 1e-5);
  EXPECT_NEAR(most, hi, 1e-5);
  // The bucket of the deep sample holds it.
  const int k = static_cast<int>(123456 * 0.005 / h.width());
  EXPECT_NEAR(b[k].least, -9 + std::sin(123.456), 1e-5);
}

// ---- the whole, through the real cycle ----------------------------------------------------

class RunMonitorTest : public testing::TwoChannelRackTest {};

// A run of 300 cycles 10 ms apart with a record interval of 100 ms: the data file's sink gets
// one row per interval (plus the first cycle), the extremes file one line per row, and the
// change of a steady path stays near 0 and passes a limit of 0.2 dB.
TEST_F(RunMonitorTest, RowsAtTheIntervalChangeAndVerdicts) {
  openRack("zerin-monitor");
  RunMonitor monitor(rack, map, acq);
  MonitorSettings s;
  s.recordIntervalMs = 100;
  s.limitDb = 0.2;
  s.eventDb = 1;
  monitor.Configure(s);
  Rows rows;
  acq.record = monitor.Through(&rows);
  std::string error;
  const auto events = dir / "run.csv.events.csv";
  const auto extremes = dir / "run.csv.minmax.csv";
  ASSERT_TRUE(monitor.StartRun(events.string(), extremes.string(), error)) << error;
  const uint64_t first = clock.monotonicMillis();
  uint64_t last = first;
  for (int i = 0; i < 300; ++i) {
    last = clock.monotonicMillis();
    acq.AcquireOnce();
    clock.advanceMillis(10);
  }
  monitor.EndRun();
  // The first cycle's row, one per whole interval after it, and the interval begun at the end.
  const double intervals = (last - first) / 100.0;
  EXPECT_GE(rows.numbers.size(), static_cast<size_t>(intervals));
  EXPECT_LE(rows.numbers.size(), static_cast<size_t>(intervals) + 2);
  EXPECT_EQ(fileLines(extremes).size(), rows.numbers.size() + 1);
  EXPECT_EQ(fileLines(events), std::vector<std::string>{fileLines(events).at(0)});
  for (int g : {1, 3}) {
    EXPECT_NEAR(monitor.change(g).now, 0, 0.01);
    EXPECT_FALSE(monitor.verdict(g).failed);
  }
  EXPECT_EQ(monitor.failedCount(), 0);
  EXPECT_EQ(monitor.eventCount(), 0);
  std::filesystem::remove_all(dir);
}

// A line of the extremes file that cannot be written (a full disk) is told once, with the file,
// until a line is written again; the run knows its files are not whole; the lines before the
// failure stay whole. A failure that passes is told again if it comes back.
TEST_F(RunMonitorTest, ALineThatCannotBeWrittenIsToldOnceAndTheRunKnows) {
  struct Case {
    const char* what;
    uint64_t failAt;  // the k-th call on the file (open, titles written and flushed, then lines)
    bool persistent;
    size_t told;
  } cases[] = {
      {"no failure", 0, false, 0},
      {"the disk full from the first line on", 4, true, 1},
      {"one line lost", 6, false, 1},
  };
  openRack("zerin-monitor-fail");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunMonitor monitor(rack, map, acq);
    MonitorSettings s;
    s.recordIntervalMs = 100;
    monitor.Configure(s);
    Rows rows;
    acq.record = monitor.Through(&rows);
    std::vector<std::string> told;
    monitor.onWriteError = [&told](const std::string& t) { told.push_back(t); };
    const auto extremes = dir / (std::string("run-") + std::to_string(c.failAt) + ".minmax.csv");
    if (c.failAt > 0) io::FailCall(c.failAt, io::Fault::NoSpace, c.persistent, ".minmax.csv");
    std::string error;
    ASSERT_TRUE(monitor.StartRun("", extremes.string(), error)) << error;
    for (int i = 0; i < 100; ++i) {
      acq.AcquireOnce();
      clock.advanceMillis(10);
    }
    monitor.EndRun();
    io::ClearFaults();
    ASSERT_EQ(told.size(), c.told);
    EXPECT_EQ(monitor.filesFailed(), c.told > 0);
    if (!told.empty()) {
      EXPECT_NE(told[0].find(extremes.string()), std::string::npos) << told[0];
    }
    const auto lines = fileLines(extremes);
    ASSERT_GE(lines.size(), 1u);
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','),
                std::count(lines[0].begin(), lines[0].end(), ','))
          << "line " << i;
    if (c.failAt == 0) {
      EXPECT_EQ(lines.size(), rows.numbers.size() + 1);
    }
    if (c.persistent) {
      EXPECT_EQ(lines.size(), 1u) << "only the titles";
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zerin
