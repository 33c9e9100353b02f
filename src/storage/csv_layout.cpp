#include "storage/csv_layout.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace zerin {

std::string sampleTimeStamp(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d.%.3d", t.hour, t.minute, t.second, t.msec);
  return buf;
}

std::string csvValueText(double value, const RegionalFormats& f) {
  return fixedText(value, 4, 8, f.decimalPoint);
}

std::string csvTemperatureText(double degrees, const RegionalFormats& f) {
  if (std::isnan(degrees)) return {};  // not measured, or the meter did not answer
  return fixedText(degrees, 2, 0, f.decimalPoint);
}

std::string csvTitleLine(const std::string& date, const std::string& time, char separator) {
  return std::string(kCsvTitleText) + separator + date + separator + time;
}

TStringList csvReferenceRecord(const std::string& time, int wavelengthNm,
                               std::span<const double> tickedReferences, const RegionalFormats& f) {
  TStringList rec{time, "Reference", " ", std::to_string(wavelengthNm)};
  for (const double r : tickedReferences) rec.push_back(csvValueText(r, f));
  return rec;
}

TStringList csvColumnTitleRecord(const std::string& comment, std::span<const int> tickedSlots) {
  TStringList rec;
  if (!comment.empty()) rec.push_back(comment);
  for (const char* title : {"Date", "Time", "Temperature", "Wavelength"}) rec.push_back(title);
  for (const int g : tickedSlots) rec.push_back("CH" + std::to_string(g + 1));
  return rec;
}

TStringList csvSampleRecordStart(const std::string& date, const std::string& timeStamp,
                                 double temperature, const std::string& wavelengthText,
                                 const RegionalFormats& f) {
  return {date, timeStamp, csvTemperatureText(temperature, f), wavelengthText};
}

void csvAddValue(TStringList& record, double value, const RegionalFormats& f) {
  record.push_back(csvValueText(value, f));
}

TStringList csvSampleRecord(const std::string& date, const std::string& timeStamp,
                            double temperature, const std::string& wavelengthText,
                            std::span<const double> tickedValues, const RegionalFormats& f) {
  TStringList rec = csvSampleRecordStart(date, timeStamp, temperature, wavelengthText, f);
  rec.reserve(rec.size() + tickedValues.size());
  for (const double v : tickedValues) csvAddValue(rec, v, f);
  return rec;
}

std::vector<TStringList> csvRunStartRecords(TStringList referenceRecord,
                                            TStringList columnTitleRecord, bool append) {
  std::vector<TStringList> records{std::move(referenceRecord)};
  if (!append) records.push_back(std::move(columnTitleRecord));
  return records;
}

bool RestartCsvFile(TFiles& csvFile, const std::string& fileName) {
  const LocalDateTime now = clock().localNow();
  return csvFile.OpenFile(fileName, csvTitleLine(dateText(now, csvFile.regional),
                                                 timeText(now, csvFile.regional), csvFile.sepChar));
}

bool CsvFileHasColumnTitles(const std::string& fileName, char separator) {
  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  const std::string titles = std::string("Date") + separator + "Time" + separator + "Temperature" +
                             separator + "Wavelength";
  while (std::getline(in, line)) {
    const size_t at = line.find(titles);
    if (at == 0 || (at != std::string::npos && line[at - 1] == separator)) return true;
  }
  return false;
}

}  // namespace zerin
