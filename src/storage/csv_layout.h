// The records of a live CSV data file, built from plain inputs; the run writes them with
// TFiles::WriteRecord (fields joined by the writer's separator, no quoting).
//
// Order in a file: the title line; then for each timed run the reference record, the
// column-title record unless the run appends, and the sample records; a reference capture
// between runs adds a reference record. A continuous run writes sample records only.
//
// Numbers use the user's decimal separator. Where that is a comma the writer's separator must be
// ";" (RegionalFormats::csvSeparator), or every value would split into two fields.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "seams/clock.h"
#include "storage/files.h"
#include "storage/regional.h"

namespace zerin {

inline constexpr const char* kCsvTitleText = "Vantrel Corp. CSV Data File";

// "%.2d:%.2d:%.2d.%.3d" of hours, minutes, seconds and milliseconds.
std::string sampleTimeStamp(const LocalDateTime& t);
// A slot value, "%8.4f": four decimals, at least eight characters ("  -0.5000").
std::string csvValueText(double value, const RegionalFormats& f);
// A temperature, "%f" with two decimals ("-277.65"); empty for NaN (not measured or not read).
std::string csvTemperatureText(double degrees, const RegionalFormats& f);

// "Vantrel Corp. CSV Data File" <sep> date <sep> time.
std::string csvTitleLine(const std::string& date, const std::string& time, char separator);

// time; "Reference"; " "; wavelength (nm, "%d"); the reference of each ticked slot, "%8.4f".
TStringList csvReferenceRecord(const std::string& time, int wavelengthNm,
                               std::span<const double> tickedReferences, const RegionalFormats& f);
// The comment when not empty; "Date"; "Time"; "Temperature"; "Wavelength"; "CH<g+1>" of each
// ticked slot g (ascending).
TStringList csvColumnTitleRecord(const std::string& comment, std::span<const int> tickedSlots);
// The opening fields of a sample record: date; time stamp; temperature; wavelength text.
TStringList csvSampleRecordStart(const std::string& date, const std::string& timeStamp,
                                 double temperature, const std::string& wavelengthText,
                                 const RegionalFormats& f);
// Adds the value of the next ticked slot to an open sample record.
void csvAddValue(TStringList& record, double value, const RegionalFormats& f);
// A whole sample record.
TStringList csvSampleRecord(const std::string& date, const std::string& timeStamp,
                            double temperature, const std::string& wavelengthText,
                            std::span<const double> tickedValues, const RegionalFormats& f);

// The records a timed run writes before its first sample, in file order.
std::vector<TStringList> csvRunStartRecords(TStringList referenceRecord,
                                            TStringList columnTitleRecord, bool append);

// Whether the file holds a column-title record ("Date", "Time", "Temperature", "Wavelength" as
// consecutive fields, after an optional comment). False when it cannot be read.
bool CsvFileHasColumnTitles(const std::string& fileName, char separator);

// RestartCsvFile: empties (or creates) `fileName` and writes the title line with the current
// date and time, separated by the writer's separator. `fileName` becomes the writer's current
// file. False, after the writer's "File access error" message, when that fails.
bool RestartCsvFile(TFiles& csvFile, const std::string& fileName);

}  // namespace zerin
