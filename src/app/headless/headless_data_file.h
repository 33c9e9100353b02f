// The data file of a headless run: a CSV file or an XLS workbook, started afresh or continued,
// with what a timed run writes before its first sample.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "run/acquisition.h"
#include "run/csv_record_sink.h"
#include "run/xls_record_sink.h"
#include "storage/settings.h"

namespace zerin {

class HeadlessDataFile {
 public:
  HeadlessDataFile(DeviceRack& rack, const ChannelMap& map, std::FILE* out, std::FILE* err);

  // Starts `fileName` afresh, or with `append` continues it when it exists (CSV records go on
  // after its last line; a workbook gets a new block below its last used row). Then, as the
  // window writes them: for a timed run the reference record and the column titles (CSV); for
  // a continuous run the column titles only when the file holds none yet; the block (XLS)
  // for both. False, after a message, when the file cannot be written or the channels do not
  // fit a sheet.
  bool Open(DataFileKind kind, const std::string& fileName, bool append, const std::string& comment,
            bool continuous = false);
  // Data-file events go here too (set before Open); may stay null.
  JournalEvents* journal = nullptr;
  // Called on every failed write, after it was reported; may stay empty.
  std::function<void()> onFailure;
  // Where the samples go; nullptr before Open.
  RecordSink* sink();
  // The file written now (a full sheet goes on in the next workbook).
  std::string fileName() const;
  // Puts the workbook on disk. False when any record could not be written during the run.
  bool Close();

 private:
  void report(const std::string& text);
  DeviceRack& rack_;
  const ChannelMap& map_;
  std::FILE* out_;
  std::FILE* err_;
  std::unique_ptr<CsvRecordSink> csv_;
  std::unique_ptr<XlsRecordSink> xls_;
  std::string lastShown_;
  bool failed_ = false;
};

}  // namespace zerin
