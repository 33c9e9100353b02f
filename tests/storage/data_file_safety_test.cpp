// Data files on long unattended runs: long names, a full disk (through the write seam and, where
// the test may mount one, a small tmpfs), a crash at any moment, workbooks that cannot be
// continued without loss, and values that were not measured.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>

#include "storage/csv_layout.h"
#include "storage/files.h"
#include "storage/workbook_check.h"
#include "storage/workbook_error.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"
#include "storage/write_fault.h"

namespace zerin {
namespace {

using testing::FilesIn;
using testing::TempFolder;
namespace fs = std::filesystem;

Workbook Rows(int rows, const std::string& mark) { return testing::NumberedRows(rows, mark, 8); }

std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FaultGuard {
  ~FaultGuard() { ClearWriteFault(); }
};

// A name as long as the file system allows saves like any other: the temporary file of the
// atomic write does not borrow the target's length.
TEST(DataFileSafety, NamesUpToTheFileSystemLimitSave) {
  TempFolder dir;
  for (const size_t length : {8u, 200u, 249u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'w') + ".xls";
    const std::string file = (dir.path() / name).string();
    SaveWorkbookFile(Rows(3, "long"), file);
    EXPECT_EQ(LoadWorkbookFile(file).cell(0, 0)->text, "long");
    fs::remove(file);
    EXPECT_EQ(FilesIn(dir.path()), 0u) << "no temporary file left";
  }
}

// A disk that fills up at any byte of a save or of a record: the error names the reason, what
// was on disk before is unchanged, nothing half-written stays behind.
TEST(DataFileSafety, AFullDiskDamagesNothingWrittenBefore) {
  TempFolder dir;
  FaultGuard guard;
  const std::string xls = dir.file("run.xls");
  const std::string csv = dir.file("run.csv");
  SaveWorkbookFile(Rows(50, "before"), xls);
  TFiles files;
  files.sepChar = ',';
  files.fname = csv;
  files.WriteHeader({"title"});
  files.WriteRecord({"1", "2", "3"});
  const std::string xlsBefore = Bytes(xls), csvBefore = Bytes(csv);

  for (const uint64_t bytesLeft : {0ull, 1ull, 3ull, 600ull, 5000ull}) {
    SCOPED_TRACE(bytesLeft);
    SetWriteFault(ENOSPC, bytesLeft);
    try {
      SaveWorkbookFile(Rows(500, "after"), xls);
      ADD_FAILURE() << "the save went through";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("keeps its previous content"), std::string::npos);
    }
    SetWriteFault(ENOSPC, std::min<uint64_t>(bytesLeft, 20));  // less than the record
    EXPECT_THROW(files.WriteRecord({"4", "5", "6 and a long field"}), FileError);
    ClearWriteFault();
    EXPECT_EQ(Bytes(xls), xlsBefore);
    EXPECT_EQ(Bytes(csv), csvBefore) << "no part of a record";
    EXPECT_EQ(FilesIn(dir.path()), 2u);
  }
  // Room again: both go on.
  SaveWorkbookFile(Rows(500, "after"), xls);
  files.WriteRecord({"4", "5", "6"});
  EXPECT_EQ(LoadWorkbookFile(xls).cell(0, 0)->text, "after");
  EXPECT_EQ(Bytes(csv), csvBefore + "4,5,6\r\n");
}

// The same on a real file system that is full, where the test may mount one.
TEST(DataFileSafety, ARealFullFileSystemDamagesNothingWrittenBefore) {
  TempFolder dir;
  const std::string mountPoint = (dir.path() / "small").string();
  fs::create_directory(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=96k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

  const std::string xls = mountPoint + "/run.xls";
  const std::string csv = mountPoint + "/run.csv";
  SaveWorkbookFile(Rows(20, "before"), xls);
  TFiles files;
  files.fname = csv;
  files.WriteHeader({"title"});
  const std::string xlsBefore = Bytes(xls);
  EXPECT_THROW(SaveWorkbookFile(Rows(4000, "after"), xls), WorkbookError);
  EXPECT_EQ(Bytes(xls), xlsBefore);
  // Records until the disk is full: every one on disk is whole.
  const std::string field(100, 'x');
  int written = 0;
  for (;; ++written) {
    try {
      files.WriteRecord({std::to_string(written), field});
    } catch (const FileError&) {
      break;
    }
    ASSERT_LT(written, 100000);
  }
  std::ifstream in(csv, std::ios::binary);
  std::string line;
  std::getline(in, line);
  int lines = 0;
  while (std::getline(in, line)) {
    EXPECT_EQ(line, std::to_string(lines) + "\t" + field + "\r");
    ++lines;
  }
  EXPECT_EQ(lines, written);
}

// kill -9 at any moment: every CSV record on disk is whole, and the workbook is a workbook
// holding at least the rows of the last save that had finished.
TEST(DataFileSafety, AKilledWriterLeavesWholeRecordsAndAWorkbookAtMostOneSaveBehind) {
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    TempFolder dir;
    const std::string csv = dir.file("run.csv");
    const std::string xls = dir.file("run.xls");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      TFiles files;
      files.sepChar = ',';
      files.fname = csv;
      files.WriteHeader({"title"});
      const int32_t started = 0;  // the header is on disk: the parent may kill from now on
      (void)!::write(pipeFds[1], &started, sizeof started);
      Workbook book;
      for (int n = 0;; ++n) {
        files.WriteRecord({std::to_string(n), "a", "b", "c", std::string(200, 'v')});
        book.setNumber(0, n, n);
        if (n % 50 == 0) {
          SaveWorkbookFile(book, xls);
          const int32_t saved = n + 1;  // rows on disk now
          (void)!::write(pipeFds[1], &saved, sizeof saved);
        }
      }
    }
    ::close(pipeFds[1]);
    // The kill falls at a random moment after the header (a loaded machine may start the child
    // late).
    int32_t lastSaved = 0, value = 0;
    EXPECT_EQ(::read(pipeFds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
    ::usleep(20000 + random() % 150000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(pipeFds[0], &value, sizeof value) == sizeof value) lastSaved = value;
    ::close(pipeFds[0]);

    std::ifstream in(csv, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n") << "the last record is whole";
    size_t at = content.find("\r\n") + 2, records = 0;
    while (at < content.size()) {
      const size_t end = content.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(content.substr(at, end - at),
                std::to_string(records) + ",a,b,c," + std::string(200, 'v'));
      ++records;
      at = end + 2;
    }
    if (lastSaved > 0) {
      const Workbook book = LoadWorkbookFile(xls);
      EXPECT_GE(book.lastRow() + 1, lastSaved);
      EXPECT_LE(static_cast<size_t>(book.lastRow() + 1), records);
    }
  }
}

std::string Fixture(const char* name) { return std::string(ZERIN_TEST_DATA) + "/" + name; }

// A workbook made elsewhere with a formula (LibreOffice: =A2*10 in A3) is refused for
// continuing, names the cell and stays exactly as it was.
TEST(DataFileSafety, AWorkbookWithCellsTheReaderCannotGiveBackIsNotContinued) {
  TempFolder dir;
  const std::string file = dir.file("made-elsewhere.xls");
  fs::copy_file(Fixture("formula.xls"), file);
  const std::string before = Bytes(file);
  Workbook workbook;
  XlsPlacement place;
  try {
    ContinueWorkbook(workbook, place, file, 0);
    ADD_FAILURE() << "continued";
  } catch (const WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("cell A3 holds a formula"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Bytes(file), before);
  EXPECT_EQ(place.blockRow, kFirstBlockRow) << "the placement stays as it was";

  // Our own workbooks continue as before.
  const std::string ours = dir.file("ours.xls");
  SaveWorkbookFile(Rows(4, "ours"), ours);
  EXPECT_NO_THROW(ContinueWorkbook(workbook, place, ours, 0));
  EXPECT_EQ(place.blockRow, 5);
}

// A temperature that was not measured (or not read) leaves its field empty: never a number
// that looks measured.
TEST(DataFileSafety, ATemperatureNotMeasuredIsAnEmptyField) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  RegionalFormats en;
  en.decimalPoint = ".";
  EXPECT_EQ(csvSampleRecordStart("1/2/26", "03:04:05.678", none, "1550", en)[2], "");
  EXPECT_EQ(csvSampleRecordStart("1/2/26", "03:04:05.678", 21.5, "1550", en)[2], "21.50");
  Workbook wb;
  XlsPlacement place;
  const XlsSlotValue values[] = {{0, -10.0}};
  WriteSampleRow(wb, place, 0, {"1/2/26", "03:04:05.678", none, "1550", values});
  EXPECT_FALSE(wb.cell(3, SampleRowIndex(place, 0)).has_value());
  EXPECT_TRUE(wb.cell(5, SampleRowIndex(place, 0)).has_value());
}

}  // namespace
}  // namespace zerin
