#include "run/csv_record_sink.h"

#include <vector>

#include "rack/references.h"
#include "storage/csv_layout.h"

namespace zerin {

CsvRecordSink::CsvRecordSink(std::string fileName, DeviceRack& rack, const ChannelMap& map,
                             TFiles* writer)
    : fileName_(std::move(fileName)), rack_(rack), map_(map), files_(writer ? *writer : own_) {
  if (!writer) own_.sepChar = own_.regional.csvSeparator;
}

void CsvRecordSink::Restart() {
  if (!RestartCsvFile(files_, fileName_))
    throw FileError("File access error, file: " + fileName_, 0);
}

void CsvRecordSink::write(const TStringList& record) {
  files_.fname = fileName_;
  files_.WriteRecord(record);
}

void CsvRecordSink::WriteReferenceRecord() {
  std::vector<double> references;
  for (int g = 0; g < rack_.totalChannels; ++g)
    if (map_.state(g) == CheckState::Ticked) references.push_back(ReferenceOf(rack_, g).reference);
  const LocalDateTime now = clock().localNow();
  write(csvReferenceRecord(timeText(now, files_.regional), LastSlotWaveLength(rack_), references,
                           files_.regional));
}

void CsvRecordSink::WriteColumnTitles(const std::string& comment) {
  std::vector<int> tickedSlots;
  for (int g = 0; g < rack_.totalChannels; ++g)
    if (map_.state(g) == CheckState::Ticked) tickedSlots.push_back(g);
  write(csvColumnTitleRecord(comment, tickedSlots));
}

void CsvRecordSink::beginSample(int /*sample*/, const LocalDateTime& when, const std::string& stamp,
                                double temperature, const std::string& waveLength) {
  record_ = csvSampleRecordStart(dateText(when, files_.regional), stamp, temperature, waveLength,
                                 files_.regional);
}

void CsvRecordSink::value(int /*slot*/, double x) { csvAddValue(record_, x, files_.regional); }

void CsvRecordSink::endSample() {
  waiting_.push_back(std::move(record_));
  record_.clear();
  Flush();
}

bool CsvRecordSink::Flush() {
  while (!waiting_.empty()) {
    try {
      write(waiting_.front());  // a record that fails is cut back off the file: never half
    } catch (const std::exception& e) {
      ++failed_;
      if (lastError_ != e.what()) {
        lastError_ = e.what();
        if (journal) journal->dataFile("write failed", fileName_, lastError_);
        if (onError) onError(lastError_);
      }
      return false;
    }
    waiting_.pop_front();
  }
  if (!lastError_.empty() && journal) journal->dataFile("written again", fileName_, {});
  lastError_.clear();
  return true;
}

bool CsvRecordSink::HasColumnTitles() const {
  return CsvFileHasColumnTitles(fileName_, files_.sepChar);
}

}  // namespace zerin
