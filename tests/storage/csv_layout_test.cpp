#include "storage/csv_layout.h"

#include "csv_reader.h"
#include "storage_fixture.h"

namespace zerin {
namespace {

using testing::CsvRow;
using testing::readCsv;
using testing::StorageTest;

class CsvLayoutTest : public StorageTest {
 protected:
  // Writes a file as two timed runs do, the second one appending: title line; reference, column
  // titles, two samples; reference, one sample. Ticked slots 0 and 25.
  std::string writeTwoRuns(const std::string& comment) {
    TFiles csvFile;
    csvFile.sepChar = csvFile.regional.csvSeparator;
    const RegionalFormats& f = csvFile.regional;
    const std::string name = path("run.csv");
    EXPECT_TRUE(RestartCsvFile(csvFile, name));
    const int ticked[] = {0, 25};
    const double refs[] = {-10.25, -3.5};
    const LocalDateTime now = clock_.localNow();
    const std::string date = dateText(now, f), stamp = sampleTimeStamp(now);
    for (const bool append : {false, true}) {
      for (const auto& rec : csvRunStartRecords(csvReferenceRecord(timeText(now, f), 1550, refs, f),
                                                csvColumnTitleRecord(comment, ticked), append)) {
        csvFile.WriteRecord(rec);
      }
      const double values[] = {-0.5, 12.34567};
      csvFile.WriteRecord(csvSampleRecord(date, stamp, -277.65, "1550", values, f));
      if (append) break;
      // The run builds a record field by field, as the acquisition cycle does.
      TStringList rec = csvSampleRecordStart(date, stamp, 21.5, "1550", f);
      csvAddValue(rec, -100.0, f);
      csvAddValue(rec, 0.00004, f);
      csvFile.WriteRecord(rec);
    }
    return readBytes(name);
  }
};

TEST_F(CsvLayoutTest, TimedRunsReadBackByAPlainCsvReader) {
  const auto table = readCsv(writeTwoRuns("Fibre A"), ',');
  EXPECT_TRUE(table.wellFormed);
  const std::vector<CsvRow> expected = {
      {"Vantrel Corp. CSV Data File", "1/2/26", "3:04:05 AM"},
      {"3:04:05 AM", "Reference", " ", "1550", "-10.2500", " -3.5000"},
      {"Fibre A", "Date", "Time", "Temperature", "Wavelength", "CH1", "CH26"},
      {"1/2/26", "03:04:05.678", "-277.65", "1550", " -0.5000", " 12.3457"},
      {"1/2/26", "03:04:05.678", "21.50", "1550", "-100.0000", "  0.0000"},
      {"3:04:05 AM", "Reference", " ", "1550", "-10.2500", " -3.5000"},  // appended run
      {"1/2/26", "03:04:05.678", "-277.65", "1550", " -0.5000", " 12.3457"},
  };
  EXPECT_EQ(table.rows, expected);
  // The comment shifts the titles one field to the right of the sample fields.
  EXPECT_EQ(table.rows[2][5], "CH1");
  EXPECT_EQ(table.rows[3][4], " -0.5000");  // "%8.4f": eight characters
}

TEST_F(CsvLayoutTest, WithoutCommentTheTitlesLineUpWithTheSampleFields) {
  const auto table = readCsv(writeTwoRuns(""), ',');
  ASSERT_GE(table.rows.size(), 4u);
  EXPECT_EQ(table.rows[2], (CsvRow{"Date", "Time", "Temperature", "Wavelength", "CH1", "CH26"}));
  EXPECT_EQ(table.rows[2].size(), table.rows[3].size());
}

TEST_F(CsvLayoutTest, DecimalCommaLocaleSeparatesWithSemicolons) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const std::string text = writeTwoRuns("");
  const auto table = readCsv(text, ';');
  EXPECT_TRUE(table.wellFormed);
  ASSERT_EQ(table.rows.size(), 7u);
  EXPECT_EQ(table.rows[0], (CsvRow{"Vantrel Corp. CSV Data File", "02.01.26", "03:04:05"}));
  EXPECT_EQ(table.rows[1], (CsvRow{"03:04:05", "Reference", " ", "1550", "-10,2500", " -3,5000"}));
  EXPECT_EQ(table.rows[3],
            (CsvRow{"02.01.26", "03:04:05.678", "-277,65", "1550", " -0,5000", " 12,3457"}));
  // Every sample row has as many fields as there are titles: no value split.
  for (size_t r = 3; r < table.rows.size(); ++r) {
    if (table.rows[r][1] != "Reference") {
      EXPECT_EQ(table.rows[r].size(), table.rows[2].size());
    }
  }
}

TEST_F(CsvLayoutTest, SeparatorFollowsTheDecimalSeparatorOfTheLocale) {
  const struct {
    QLocale locale;
    char separator;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), ','},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), ','},
      {QLocale(QLocale::Japanese, QLocale::Japan), ','},
      {QLocale(QLocale::German, QLocale::Germany), ';'},
      {QLocale(QLocale::French, QLocale::France), ';'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regionalFormatsFor(c.locale).csvSeparator, c.separator)
        << c.locale.name().toStdString();
  }
}

TEST_F(CsvLayoutTest, NumberAndTimeStampTexts) {
  const RegionalFormats en = userRegionalFormats();
  const RegionalFormats de = regionalFormatsFor(QLocale(QLocale::German, QLocale::Germany));
  const struct {
    double value;
    const char* en;
    const char* de;
  } values[] = {
      {-0.5, " -0.5000", " -0,5000"},
      {12.34567, " 12.3457", " 12,3457"},
      {0.0, "  0.0000", "  0,0000"},
      {-100.25, "-100.2500", "-100,2500"},
      {123456.789, "123456.7890", "123456,7890"},
  };
  for (const auto& c : values) {
    EXPECT_EQ(csvValueText(c.value, en), c.en);
    EXPECT_EQ(csvValueText(c.value, de), c.de);
  }
  EXPECT_EQ(csvTemperatureText(-277.65, en), "-277.65");
  EXPECT_EQ(csvTemperatureText(77, en), "77.00");
  EXPECT_EQ(csvTemperatureText(-277.65, de), "-277,65");

  const struct {
    LocalDateTime t;
    const char* stamp;
  } stamps[] = {
      {{2026, 1, 1, 0, 0, 0, 0}, "00:00:00.000"},
      {{2026, 1, 1, 1, 2, 3, 4}, "01:02:03.004"},
      {{2026, 1, 1, 23, 59, 59, 999}, "23:59:59.999"},
  };
  for (const auto& c : stamps) EXPECT_EQ(sampleTimeStamp(c.t), c.stamp);
}

TEST_F(CsvLayoutTest, RestartEmptiesTheFile) {
  TFiles csvFile;
  csvFile.sepChar = ',';
  const std::string name = path("restart.csv");
  writeBytes(name, "old\r\nrecords\r\n");
  ASSERT_TRUE(RestartCsvFile(csvFile, name));
  EXPECT_EQ(readBytes(name), "Vantrel Corp. CSV Data File,1/2/26,3:04:05 AM\r\n");
  EXPECT_EQ(csvFile.fname, name);
}

}  // namespace
}  // namespace zerin
