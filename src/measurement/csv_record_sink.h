// The CSV data file of a live run: the title line at a restart, the reference record, the
// column titles and one sample record per cycle, written through the record writer so every
// record is on disk when its cycle ends.
#pragma once

#include <functional>
#include <string>

#include "measurement/acquisition.h"
#include "storage/files.h"

namespace zerin {

class CsvRecordSink final : public RecordSink {
 public:
  // Writes to `fileName` through `writer` (the window's csvFile), or a writer of its own.
  CsvRecordSink(std::string fileName, DeviceRack& rack, const ChannelMap& map,
                TFiles* writer = nullptr);

  // Empties the file and writes the title line. Throws FileError when it cannot.
  void Restart();
  // time; "Reference"; " "; the last slot's wavelength; the reference of each ticked slot.
  void WriteReferenceRecord();
  // [comment]; "Date"; "Time"; "Temperature"; "Wavelength"; "CH%d" of each ticked slot.
  void WriteColumnTitles(const std::string& comment);

  void beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                   double temperature, const std::string& waveLength) override;
  void value(int slot, double x) override;
  // Writes the record. A failure is not raised: it is kept in lastError() and passed to
  // onError; the sample stays in the tables.
  void endSample() override;

  const std::string& fileName() const { return fileName_; }
  const std::string& lastError() const { return lastError_; }
  int failedRecords() const { return failed_; }
  std::function<void(const std::string&)> onError;

 private:
  void write(const TStringList& record);
  std::string fileName_;
  DeviceRack& rack_;
  const ChannelMap& map_;
  TFiles own_;
  TFiles& files_;
  TStringList record_;
  std::string lastError_;
  int failed_ = 0;
};

}  // namespace zerin
