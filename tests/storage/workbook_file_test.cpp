// Every workbook we write, read back by FreeXL (our reader) and by Python's xlrd.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "storage/biff8_writer.h"
#include "storage/compound_file.h"
#include "storage/workbook_check.h"
#include "storage/workbook_error.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {
namespace {

using testing::ExpectSameCells;
using testing::TempFolder;

void Fixed(Workbook& w) {
  w.setText(0, 0, "Vantrel Corp. XLS Data File");
  w.setText(0, 1, "3/14/26");
  w.setText(1, 1, "9:26:53 AM");
  w.setText(2, 1, "data.xls");
}

// Rows of 24 channel values with date, time stamp, temperature and wavelength.
void Samples(Workbook& w, int rows, int firstRow) {
  char stamp[32];
  for (int n = 0; n < rows; ++n) {
    const int r = firstRow + n;
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", n / 3600000 % 24, n / 60000 % 60,
                  n / 1000 % 60, n % 1000);
    w.setText(1, r, "3/14/26");
    w.setText(2, r, stamp);
    w.setNumber(3, r, 23.25 + (n % 7) * 0.01);
    w.setText(4, r, "1550");
    for (int g = 0; g < 24; ++g) w.setNumber(5 + g, r, -10.0 - g - n * 1e-4 + 1.0 / 3);
  }
}

// Many texts of every length around the record size, Latin-1 and UTF-16.
void RecordBoundaries(Workbook& w) {
  int row = 0;
  for (int len = 1; len < 400; len += 7) {
    w.setText(0, row, std::string(static_cast<size_t>(len), static_cast<char>('a' + len % 26)));
    std::string greek;
    for (int i = 0; i < len; ++i) greek += "\xCE\xB1";  // U+03B1
    w.setText(1, row, greek + std::to_string(row));
    ++row;
  }
  for (int i = 0; i < 3000; ++i) {
    std::string text = "s";
    text += std::to_string(i);
    text += "\xC3\xA9";
    w.setText(2, row + i / 3, text);
  }
}

struct Case {
  const char* name;
  std::function<void(Workbook&)> fill;
};

const Case kCases[] = {
    {"empty workbook", [](Workbook&) {}},
    {"fixed cells", Fixed},
    {"one block of samples",
     [](Workbook& w) {
       Fixed(w);
       w.setText(1, 3, "run comment");
       Samples(w, 20, 6);
     }},
    {"numbers",
     [](Workbook& w) {
       const double values[] = {0,         -0.0,         1,       -1,      65536,
                                0.1,       -277.65,      1e308,   -1e-308, 4.9e-324,
                                123456789, 2147483648.0, 1.0 / 3, -2e-9,   1e15 + 0.5};
       int r = 0;
       for (double v : values) w.setNumber(r % 3, r, v), ++r;
     }},
    {"unicode texts",
     [](Workbook& w) {
       w.setText(0, 0, "Température °C");
       w.setText(1, 0, "波長 nm");
       w.setText(2, 0, "face \xF0\x9F\x98\x80 end");
       w.setText(3, 0, "tab\tand\nnew line");
       w.setSheetName("Mesure ä");
     }},
    {"texts around record boundaries", RecordBoundaries},
    {"longest texts",
     [](Workbook& w) {
       w.setText(0, 0, "short");
       w.setText(0, 1, std::string(kXlsMaxText, 'x'));
       std::string wide;
       for (size_t i = 0; i < kXlsMaxText; ++i) wide += "\xE2\x82\xAC";  // U+20AC
       w.setText(0, 2, wide);
       std::string faces;
       for (size_t i = 0; i < kXlsMaxText / 2; ++i) faces += "\xF0\x9F\x98\x80";
       w.setText(1, 3, faces);
       w.setText(0, 4, "after");
     }},
    {"last column", [](Workbook& w) { w.setNumber(255, 0, 1.5), w.setText(0, 0, "first"); }},
    {"last row", [](Workbook& w) { w.setNumber(0, 65535, 2.5), w.setText(0, 3, "x"); }},
    {"sparse start", [](Workbook& w) { w.setNumber(7, 300, 1), w.setText(40, 301, "y"); }},
    // Big enough for the DIFAT (more than 109 FAT sectors).
    {"16000 rows of 24 channels",
     [](Workbook& w) {
       Fixed(w);
       Samples(w, 16000, 6);
     }},
};

TEST(WorkbookFile, ReadBackByFreeXlAndXlrd) {
  TempFolder dir;
  bool xlrdMissing = false;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Workbook wb;
    c.fill(wb);
    const std::string file = dir.file("book.xls");
    SaveWorkbookFile(wb, file);
    ExpectSameCells(wb, LoadWorkbookFile(file), "FreeXL");
    if (auto byXlrd = testing::ReadWithXlrd(file))
      ExpectSameCells(wb, *byXlrd, "xlrd");
    else
      xlrdMissing = true;
  }
  if (xlrdMissing) GTEST_SKIP() << testing::kNoXlrd;
}

TEST(WorkbookFile, LargeWorkbooksUseTheDifat) {
  Workbook wb;
  Samples(wb, 16000, 6);
  const auto stream = BuildBiff8Stream(wb);
  EXPECT_GT(LayoutCompoundFile(stream.size(), u"Workbook").difatSectors, 0u);
}

TEST(WorkbookFile, SmallWorkbookStreamIsPaddedOutOfTheMiniStream) {
  Workbook wb;
  Fixed(wb);
  EXPECT_EQ(BuildBiff8Stream(wb).size(), kWorkbookStreamMinimum);
}

TEST(WorkbookFile, ReadFailuresNameTheFile) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string content;  // empty: no file at all
    const char* reason;
  };
  const Case cases[] = {
      {"missing.xls", "", "does not exist"},
      {"text.xls", "Date,Time\n1,2\n", "not an Excel 97 workbook"},
      {"cut.xls", "", "damaged"},  // filled below with half of a real workbook
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    if (!c.content.empty()) std::ofstream(file, std::ios::binary) << c.content;
    if (std::string(c.name) == "cut.xls") {
      Workbook wb;
      Samples(wb, 200, 0);
      SaveWorkbookFile(wb, file);
      std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    }
    Workbook kept;
    kept.setFileName(file);
    kept.setText(0, 0, "kept");
    try {
      ReadWorkbook(kept);
      ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(kept.cell(0, 0)->text, "kept");
  }
}

}  // namespace
}  // namespace zerin
