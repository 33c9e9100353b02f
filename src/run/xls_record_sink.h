// The XLS data file of a live run. The workbook stays in memory for the whole run (it is read
// from disk only to continue an existing file) and reaches the disk at most a second behind the
// run, at STOP and at the end of a test. A run that fills the sheet goes on in a new workbook
// named after the first (name1.xls, name2.xls, ... of the name the operator chose), so no sample
// is lost. A save that fails keeps every row in memory, is reported once and is tried again
// a second later; the next workbook is started only once the full one is on disk. No failure of
// the file layer leaves the sink as an exception while samples are written.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "storage/regional.h"
#include "storage/run_journal.h"
#include "storage/workbook.h"
#include "storage/workbook_layout.h"

namespace zerin {

// "run.xls" -> the first of "run1.xls", "run2.xls", ... that does not exist. Never throws.
std::string NextWorkbookName(const std::string& fileName);

class XlsRecordSink final : public RecordSink {
 public:
  static constexpr uint64_t kSaveEveryMs = 1000;
  // The sheet's last row (Excel 97: 65535); tests make the sheet smaller to reach its end.
  static inline int lastSheetRow = 65535;

  XlsRecordSink(DeviceRack& rack, const ChannelMap& map);

  Workbook workbook;
  XlsPlacement place;
  std::string fileName;

  // `InitWorkbook`: the fixed cells (an empty workbook first when `clear`), written at once.
  void Init(bool clear);
  // `ContinueWorkbook`: reads the file and places the next block.
  void Continue(int sampleCount);
  // Block start: comment, column titles and the references of the ticked slots.
  void BlockStart(const std::string& comment, int sampleCount);
  // Block end at STOP (with Append ticked the next block starts below this one); saves.
  void EndBlock(int sampleCount, bool append);

  // The ticked slots fit the sheet's 256 columns. Otherwise `message` says which do.
  bool ColumnsFit(std::string& message) const;

  void beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                   double temperature, const std::string& waveLength) override;
  void value(int slot, double x) override;
  void endSample() override;

  // Writes the workbook when it holds unsaved rows. Failures go to lastError/onError.
  void Save();
  bool dirty() const { return dirty_; }
  const std::string& lastError() const { return lastError_; }
  std::function<void(const std::string&)> onError;
  // A new workbook was started because the sheet was full: its name.
  std::function<void(const std::string&)> onNewFile;
  // Where data-file events go (rollover, failed save, saved again); may stay null.
  JournalEvents* journal = nullptr;
  // Rows waiting in memory for the next workbook while the full one cannot be saved.
  size_t waitingRows() const { return waiting_.size(); }

 private:
  struct Row {
    int sample = 0;
    std::string date, stamp, waveLength;
    double temperature = 0;
    std::vector<XlsSlotValue> values;
  };
  void report(const std::string& text);
  // Runs `write`; a failure is kept as the last error (and the workbook as not saved) before it
  // is raised on.
  void noted(const std::function<void()>& write);
  void writeRow(const Row& row);
  // Saves the full workbook and, once it is on disk, goes on in the next one with the waiting
  // rows. False while the full workbook cannot be saved.
  bool rollOver();
  // Writes the workbook when it holds unsaved rows; true when all is on disk.
  bool saveNow();
  void nameSeries();
  std::vector<XlsSlotValue> tickedReferences() const;

  DeviceRack& rack_;
  const ChannelMap& map_;
  RegionalFormats regional_;
  std::string comment_;
  int sampleBase_ = 0;  // sample number of the first row of this file's block
  std::string date_, stamp_, waveLength_;
  double temperature_ = 0;
  int sampleCount_ = 0;
  std::vector<XlsSlotValue> values_;
  bool dirty_ = false;
  uint64_t lastSave_ = 0;
  std::string lastError_;
  std::string seriesName_;  // the name the operator chose; the next workbooks are named after it
  std::set<std::string> rolledTo_;  // the workbooks this sink went on in
  std::vector<Row> waiting_;
};

}  // namespace zerin
