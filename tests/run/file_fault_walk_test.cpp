// Every file operation of a run failed in turn. A scenario runs once to count its calls to the
// disk; then for each k the k-th call fails (a full disk, an I/O error, a refused access or a
// short write; once, or from then on) and the scenario runs again from empty files. After each
// case: every record written before the failure is whole and readable by an independent reader,
// nothing is there twice, the operator is told of each failed file once, and a run that reports
// success has all its records and its whole journal.
//
// Scenarios: a timed CSV run with its journal; a continuous workbook run that fills a (small)
// sheet and goes on in the next workbooks; a bulk capture that is saved, loaded and exported.
#include <freexl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bulk/bulk_capture.h"
#include "bulk/bulk_fixture.h"
#include "bulk/bulk_headless.h"
#include "bulk/bulk_index.h"
#include "bulk/bulk_store.h"
#include "run/data_file_keeper.h"
#include "run/run_journal_keeper.h"
#include "storage/csv_reader.h"
#include "storage/file_io.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;
using io::Fault;

struct Case {
  uint64_t k = 0;  // 0: no failure
  Fault fault = Fault::NoSpace;
  bool persistent = false;
};

std::string Describe(const Case& c) {
  std::ostringstream s;
  s << "call " << c.k << " fails: " << io::FaultName(c.fault)
    << (c.persistent ? ", and every call after it" : ", once");
  const io::FailedCall f = io::FirstFailure();
  if (f.happened) s << " (" << io::OpName(f.op) << " of " << f.path << ")";
  return s.str();
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `text` names `file` itself (not a longer name that begins with it, like its journal's).
bool Names(const std::string& text, const std::string& file) {
  for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + 1)) {
    const size_t end = at + file.size();
    if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                text[end] == '.' || text[end] == '_' || text[end] == '-'))
      return true;
  }
  return false;
}

// The messages of a case: a file is told of at most once per reason.
void ExpectToldOnce(const std::vector<std::string>& told, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::map<std::string, int> perReason;
    for (const std::string& text : told) {
      if (!Names(text, file)) continue;
      for (const int code : {ENOSPC, EIO, EACCES})
        if (text.find(std::strerror(code)) != std::string::npos) ++perReason[std::strerror(code)];
    }
    std::string all;
    for (const std::string& text : told) all += "\n  " + text;
    for (const auto& [reason, count] : perReason)
      EXPECT_LE(count, 1) << file << " told " << count << " times of: " << reason << all;
  }
}

// The journal is JSON lines: a cut line stands alone, no entry is glued to another; `whole`:
// the run's start and end are there, and no entry went missing.
void ExpectJournal(const fs::path& journal, bool whole) {
  const std::string text = ReadText(journal);
  std::istringstream lines(text);
  std::string line;
  bool started = false, ended = false, lost = false;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const size_t first = line.find("{\"time\"");
    EXPECT_EQ(line.find("{\"time\"", first + 1), std::string::npos) << "glued: " << line;
    started |= line.find("\"event\":\"run start\"") != std::string::npos;
    ended |= line.find("\"event\":\"run end\"") != std::string::npos;
    lost |= line.find("\"event\":\"lost\"") != std::string::npos || line.back() != '}';
  }
  if (whole) {
    EXPECT_TRUE(started && ended && !lost) << "a run reported whole has its whole journal\n"
                                           << text;
  }
}

// Sample rows of a CSV data file (rows of `fields` fields that are no titles or references):
// every line whole, each sample once, in order of the column `stampAt` (a time stamp, or with
// `seconds` a number of seconds).
struct CsvSamples {
  int rows = 0;
  bool wellFormed = true;
};

CsvSamples ReadSamples(const fs::path& file, size_t fields, size_t stampAt, bool seconds) {
  CsvSamples out;
  if (!fs::exists(file)) return out;
  const testing::CsvTable table = testing::readCsv(ReadText(file), ',');
  out.wellFormed = table.wellFormed;
  std::string lastStamp;
  double lastSeconds = -1;
  for (const auto& row : table.rows) {
    if (row.size() != fields || row[0] == "Date" || row[0] == "Time" || row[0] == "Reference" ||
        row[1] == "Reference" || row[1] == "Date")
      continue;
    ++out.rows;
    if (seconds) {
      EXPECT_GT(std::stod(row[stampAt]), lastSeconds) << "a row written twice, or out of order";
      lastSeconds = std::stod(row[stampAt]);
    } else {
      EXPECT_GT(row[stampAt], lastStamp) << "a sample written twice, or out of order";
      lastStamp = row[stampAt];
    }
  }
  return out;
}

// Sample rows of a workbook, read by FreeXL: its rows from `firstRow` whose second column holds
// a time stamp; -1 when FreeXL cannot open it.
int WorkbookSamples(const fs::path& file, int firstRow, std::vector<std::string>& stamps) {
  const void* handle = nullptr;
  if (freexl_open(file.c_str(), &handle) != FREEXL_OK) return -1;
  int samples = 0;
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
      freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK) {
    for (unsigned int r = static_cast<unsigned>(firstRow); r < rows; ++r) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(handle, r, 2, &cell) != FREEXL_OK) continue;
      if (cell.type != FREEXL_CELL_TEXT && cell.type != FREEXL_CELL_SST_TEXT) continue;
      stamps.push_back(cell.value.text_value);
      ++samples;
    }
  }
  freexl_close(handle);
  return samples;
}

class FileFaultWalk : public testing::BulkTest {
 protected:
  void SetUp() override {
    openMeter();
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = g == 1 || g == 3;
    map.Fill();
  }
  void TearDown() override {
    io::ClearFaults();
    XlsRecordSink::lastSheetRow = 65535;
  }

  // Runs `scenario` clean to count its calls, then once per case of the walk; `check` looks at
  // what a case left.
  template <typename Scenario, typename Check>
  void walk(Scenario scenario, Check check) {
    io::ClearFaults();
    fresh();
    scenario();
    const uint64_t calls = io::Calls();
    ASSERT_GT(calls, 5u);
    check(Case{});
    ASSERT_FALSE(HasFailure()) << "the clean run";
    const Fault kinds[] = {Fault::NoSpace, Fault::Io, Fault::Access, Fault::ShortWrite};
    for (uint64_t k = 1; k <= calls + 1; ++k) {
      for (const bool persistent : {false, true}) {
        const Case c{k, kinds[(k + (persistent ? 2 : 0)) % 4], persistent};
        fresh();
        io::FailCall(c.k, c.fault, c.persistent);
        scenario();
        io::ClearFaults();
        SCOPED_TRACE(Describe(c));
        check(c);
        if (HasFailure()) return;  // the first case that breaks says enough
      }
    }
  }

  // A folder of its own for each case, and nothing told yet.
  void fresh() {
    ++round_;
    folder = fs::path(dir) / ("case" + std::to_string(round_));
    fs::create_directories(folder);
    told.clear();
    prompts.asked.clear();
  }
  // What the operator was told: the keeper's reports and the prompts.
  std::vector<std::string> allTold() const {
    std::vector<std::string> all = told;
    for (const auto& a : prompts.asked) all.push_back(a.text);
    return all;
  }

  fs::path folder;
  std::vector<std::string> told;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  int round_ = 0;
};

// A live run as a program without questions runs it: the journal beside the data file, the
// file started, `samples` cycles, the end. True when the run reports every write done.
bool LiveRun(DataFileKeeper& keeper, RunJournalKeeper& journal, Acquisition& acq, FakeClock& clock,
             DataFileKind kind, const fs::path& file, bool continuous, int samples, int stepMs,
             std::vector<std::string>& told) {
  acq.sampleCount = 0;
  keeper.onFailure = [&told](const std::string& text) { told.push_back(text); };
  keeper.RunStarts();
  std::string error;
  if (!journal.Open(JournalPathFor(file.string()), error)) {
    told.push_back(error);
    return false;  // a run is refused without its journal
  }
  journal.onError = [&keeper](const std::string& text) { keeper.JournalFailed(text); };
  journal.Attach(acq, keeper);
  keeper.SetKind(kind);
  keeper.SetName(file.string());
  bool opened = true;
  try {
    keeper.OpenForRun(false, "walk", continuous);
  } catch (const std::exception& e) {
    told.push_back(e.what());
    opened = false;
  }
  journal.RunStarted(continuous ? "continuous" : "timed", stepMs, -1, false, 0);
  for (int i = 0; opened && i < samples; ++i) {
    clock.advanceMillis(stepMs);
    acq.record = keeper.CycleSink();
    acq.AcquireOnce();
  }
  if (opened) keeper.EndRun(false);
  journal.RunEnded(acq.sampleCount, "test length");
  journal.Detach(acq, keeper);
  journal.Close();
  return opened && !keeper.anyFailed() && !keeper.journalFailed();
}

TEST_F(FileFaultWalk, ATimedCsvRun) {
  constexpr int kSamples = 6;
  fs::path csv;
  bool whole = false;
  walk(
      [&]() {
        DataFileKeeper keeper(rack, map, acq);
        RunJournalKeeper journal(rack, map);
        csv = folder / "run.csv";
        whole = LiveRun(keeper, journal, acq, clock, DataFileKind::Csv, csv, false, kSamples, 500,
                        told);
      },
      [&](const Case& c) {
        const CsvSamples s = ReadSamples(csv, 6, 1, false);
        EXPECT_TRUE(s.wellFormed) << "a line cut short";
        EXPECT_LE(s.rows, kSamples);
        if (c.k == 0) {
          EXPECT_TRUE(whole);
        }
        if (whole) {
          EXPECT_EQ(s.rows, kSamples) << "reported whole, but records are missing";
        } else {
          EXPECT_FALSE(allTold().empty()) << "a failure nobody was told of";
        }
        ExpectToldOnce(allTold(), {csv.string() + ".journal", csv.string()});
        if (fs::exists(csv.string() + ".journal")) {
          ExpectJournal(csv.string() + ".journal", whole);
        }
      });
}

TEST_F(FileFaultWalk, AContinuousWorkbookRunThatFillsItsSheet) {
  XlsRecordSink::lastSheetRow = 9;  // rows 6..9: four samples a workbook
  constexpr int kSamples = 10;
  fs::path xls;
  bool whole = false;
  walk(
      [&]() {
        DataFileKeeper keeper(rack, map, acq);
        RunJournalKeeper journal(rack, map);
        xls = folder / "run.xls";
        whole =
            LiveRun(keeper, journal, acq, clock, DataFileKind::Xls, xls, true, kSamples, 400, told);
      },
      [&](const Case& c) {
        // run.xls, run1.xls, ...: each opens in FreeXL and holds its samples once, in order.
        int samples = 0;
        std::vector<std::string> stamps;
        std::vector<std::string> files = {xls.string() + ".journal"};
        for (int n = 0;; ++n) {
          const fs::path book = n == 0 ? xls : folder / ("run" + std::to_string(n) + ".xls");
          if (!fs::exists(book)) break;
          files.push_back(book.string());
          const int inBook = WorkbookSamples(book, 6, stamps);
          EXPECT_GE(inBook, 0) << book << " does not open in FreeXL";
          samples += std::max(inBook, 0);
        }
        for (size_t i = 1; i < stamps.size(); ++i)
          EXPECT_LT(stamps[i - 1], stamps[i]) << "a sample twice, or out of order";
        EXPECT_LE(samples, kSamples);
        if (c.k == 0) {
          EXPECT_TRUE(whole);
          EXPECT_GE(files.size(), 4u) << "the run went on in further workbooks";
        }
        if (whole) {
          EXPECT_EQ(samples, kSamples) << "reported whole, but rows are missing";
        } else {
          EXPECT_FALSE(allTold().empty()) << "a failure nobody was told of";
        }
        ExpectToldOnce(allTold(), files);
        if (fs::exists(xls.string() + ".journal")) {
          ExpectJournal(xls.string() + ".journal", whole);
        }
      });
}

// Stops the capture after a few blocks.
struct FewBlocks final : BulkCaptureHooks {
  void blockWritten(long long blocks) override {
    if (blocks >= 3) capture->acquisitionStop = true;
  }
  void passDone(long long passes) override {
    if (passes >= 6) capture->acquisitionStop = true;  // blocks that fail end it too
  }
  BulkAcquisition* capture = nullptr;
};

TEST_F(FileFaultWalk, ABulkCaptureSavedLoadedAndExported) {
  struct Outcome {
    BulkCaptureSummary captured;
    BulkSaveResult saved;
    BulkLoadResult loaded;
    BulkExportResult exported;
    std::string exportError;
  } o;
  fs::path bin, copy, csv;
  walk(
      [&]() {
        o = {};
        bin = folder / "tempbulk.bin";
        copy = folder / "kept.bin";
        csv = folder / "export.csv";
        BulkSession s;
        s.folder = folder.string();
        FewBlocks hooks;
        BulkAcquisition capture(rack, s, hooks);
        hooks.capture = &capture;
        o.captured = capture.Run(CaptureMode::Bulk);
        if (!o.captured.captured) return;
        o.saved = SaveBulkFile(s, copy.string());
        if (!o.saved.saved) return;
        o.loaded = LoadBulkFile(s, copy.string());
        if (!o.loaded.loaded) return;
        HeadlessExportOptions e;
        e.bulkFile = copy.string();
        e.csvFile = csv.string();
        o.exported = RunHeadlessExport(rack, acq, e, o.exportError);
      },
      [&](const Case& c) {
        const std::vector<std::string> all = allTold();
        ExpectToldOnce(all, {bin.string() + ".journal", copy.string() + ".journal", bin.string(),
                             copy.string(), csv.string()});
        // The bulk file: whole records; with its header it passes its own check.
        if (fs::exists(bin)) {
          EXPECT_EQ(fs::file_size(bin) % kBulkRecordBytes, 0u);
        }
        BulkHeader header;
        long long blocks = 0;
        std::string reason;
        if (o.captured.captured) {
          EXPECT_TRUE(CheckBulkFile(bin.string(), header, blocks, reason)) << reason;
          EXPECT_EQ(blocks, o.captured.blocks);
        } else {
          EXPECT_FALSE(o.captured.error.empty());
        }
        if (!o.captured.error.empty() || !o.captured.journalError.empty()) {
          EXPECT_FALSE(all.empty()) << "a failed capture nobody was told of";
        }
        // An index beside a file describes that file, or it is not there.
        for (const fs::path& f : {bin, copy}) {
          BulkIndex index;
          if (fs::exists(BulkIndexPath(f.string())) && index.open(f.string())) {
            EXPECT_EQ(index.blocks(),
                      static_cast<long long>(fs::file_size(f) / kBulkRecordBytes) - 1);
          }
        }
        // Saved is saved: the copy is the file, whole.
        if (o.saved.saved) {
          EXPECT_EQ(ReadText(copy), ReadText(bin));
          EXPECT_TRUE(CheckBulkFile(copy.string(), header, blocks, reason)) << reason;
        } else if (o.captured.captured) {
          EXPECT_FALSE(o.saved.error.empty());
          if (fs::exists(copy)) {
            EXPECT_EQ(ReadText(copy), ReadText(bin)) << "never part of a copy under its name";
          }
        }
        if (o.saved.saved) {
          EXPECT_TRUE(o.loaded.loaded) << o.loaded.error;
        }
        // The export: whole lines; reported written, it has every row.
        const CsvSamples rows = ReadSamples(csv, 2 + 24, 0, true);
        EXPECT_TRUE(rows.wellFormed) << "a line cut short";
        if (c.k == 0) {
          EXPECT_EQ(rows.rows, 150);
        }
        // Every scan of the file exported: 50 a block (fewer blocks when the capture ended early).
        if (o.exported.written) {
          EXPECT_EQ(rows.rows, 50 * o.loaded.blocks);
        } else if (o.loaded.loaded) {
          EXPECT_FALSE(all.empty()) << "an export that failed unsaid";
        }
      });
}

// Stops the capture after forty passes (the small disk is full before).
struct ManyBlocks final : BulkCaptureHooks {
  void passDone(long long passes) override {
    if (passes >= 40) capture->acquisitionStop = true;
  }
  BulkAcquisition* capture = nullptr;
};

// A real file system that fills up, where the test may mount one (it runs as root in CI): a
// long CSV run, a workbook run over many small sheets and a bulk capture, each until the disk is
// full. What is on the disk is whole, the operator is told once, and nothing claims success.
TEST_F(FileFaultWalk, ARealFullDisk) {
  fresh();
  const fs::path small = folder / "small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    std::printf("skipped: cannot mount a tmpfs here (%s); run as root to fill a real disk\n",
                std::strerror(errno));
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  XlsRecordSink::lastSheetRow = 20;
  for (const DataFileKind kind : {DataFileKind::Csv, DataFileKind::Xls}) {
    const bool xls = kind == DataFileKind::Xls;
    SCOPED_TRACE(xls ? "workbook" : "CSV");
    for (const auto& e : fs::directory_iterator(small)) fs::remove(e.path());
    told.clear();
    const fs::path file = small / (xls ? "run.xls" : "run.csv");
    DataFileKeeper keeper(rack, map, acq);
    RunJournalKeeper journal(rack, map);
    const bool whole =
        LiveRun(keeper, journal, acq, clock, kind, file, xls, xls ? 400 : 1500, 300, told);
    EXPECT_FALSE(whole) << "the disk was full";
    EXPECT_FALSE(allTold().empty());
    std::vector<std::string> files = {file.string() + ".journal", file.string()};
    if (xls) {
      int samples = 0;
      std::vector<std::string> stamps;
      for (const auto& e : fs::directory_iterator(small)) {
        if (e.path().extension() != ".xls") continue;
        files.push_back(e.path().string());
        const int inBook = WorkbookSamples(e.path(), 6, stamps);
        EXPECT_GE(inBook, 0) << e.path() << " does not open in FreeXL";
        samples += std::max(inBook, 0);
      }
      EXPECT_GT(samples, 0);
    } else {
      const CsvSamples rows = ReadSamples(file, 6, 1, false);
      EXPECT_TRUE(rows.wellFormed) << "a line cut short";
      EXPECT_GT(rows.rows, 0);
      EXPECT_LT(rows.rows, 1500);
    }
    ExpectToldOnce(allTold(), files);
    ExpectJournal(file.string() + ".journal", false);
  }
  // A bulk capture into the full disk: whole records, with their header.
  for (const auto& e : fs::directory_iterator(small)) fs::remove(e.path());
  prompts.asked.clear();
  BulkSession s;
  s.folder = small.string();
  ManyBlocks hooks;
  BulkAcquisition capture(rack, s, hooks);
  hooks.capture = &capture;
  const BulkCaptureSummary captured = capture.Run(CaptureMode::Bulk);
  EXPECT_FALSE(captured.error.empty()) << "the disk was full";
  const fs::path bin = small / "tempbulk.bin";
  EXPECT_EQ(fs::file_size(bin) % kBulkRecordBytes, 0u);
  BulkHeader header;
  long long blocks = 0;
  std::string reason;
  if (captured.captured) {
    EXPECT_TRUE(CheckBulkFile(bin.string(), header, blocks, reason)) << reason;
  }
  ExpectToldOnce(allTold(), {bin.string(), bin.string() + ".journal"});
}

}  // namespace
}  // namespace zerin
