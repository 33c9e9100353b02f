// The CSV data file of a live run: the title line at a restart, the reference record, the
// column titles and one sample record per cycle, written through the record writer so every
// record is on disk when its cycle ends. A record that cannot be written (a full disk) stays in
// memory and goes out, in order, before the next one; the operator is told once per failure.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "run/acquisition.h"
#include "storage/files.h"
#include "storage/run_journal.h"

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
  // The file holds a column-title record already (false when it cannot be read).
  bool HasColumnTitles() const;

  void beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                   double temperature, const std::string& waveLength) override;
  void value(int slot, double x) override;
  // Writes the record. A failure is not raised: it is kept in lastError() and passed to
  // onError; the sample stays in the tables.
  void endSample() override;

  const std::string& fileName() const { return fileName_; }
  const std::string& lastError() const { return lastError_; }
  int failedRecords() const { return failed_; }
  // Records waiting in memory because they could not be written yet.
  size_t waitingRecords() const { return waiting_.size(); }
  // Writes the waiting records now; true when none is left.
  bool Flush();
  std::function<void(const std::string&)> onError;
  // Where data-file events go (failed write, written again); may stay null.
  JournalEvents* journal = nullptr;

 private:
  void write(const TStringList& record);
  std::string fileName_;
  DeviceRack& rack_;
  const ChannelMap& map_;
  TFiles own_;
  TFiles& files_;
  TStringList record_;
  std::deque<TStringList> waiting_;
  std::string lastError_;
  int failed_ = 0;
};

}  // namespace zerin
