#include "run/xls_record_sink.h"

#include <filesystem>

#include "rack/references.h"
#include "run/sheet_columns.h"
#include "storage/workbook_error.h"
#include "storage/workbook_writer.h"

namespace zerin {

// The number goes before the extension, so the file still opens as a workbook.
std::string NextWorkbookName(const std::string& fileName) {
  const std::filesystem::path p(fileName);
  for (int k = 1;; ++k) {
    std::filesystem::path candidate = p;
    candidate.replace_filename(p.stem().string() + std::to_string(k) + p.extension().string());
    std::error_code ec;
    // A name the system cannot even look up (too long) is returned: its save then says why.
    if (!std::filesystem::exists(candidate, ec)) return candidate.string();
  }
}

XlsRecordSink::XlsRecordSink(DeviceRack& rack, const ChannelMap& map)
    : rack_(rack), map_(map), regional_(userRegionalFormats()) {}

// The operator hears of a failure once; again only after a save went well or the reason changed.
void XlsRecordSink::report(const std::string& text) {
  if (text == lastError_) return;
  lastError_ = text;
  if (journal) journal->dataFile("save failed", fileName, text);
  if (onError) onError(text);
}

// A write outside the sink's own saves fails the way a save does: its caller is told by the
// exception, and the saves after it see the same fault (told already) and the rows not on disk.
void XlsRecordSink::noted(const std::function<void()>& write) {
  try {
    write();
  } catch (const std::exception& e) {
    lastError_ = e.what();
    dirty_ = true;
    throw;
  }
}

std::vector<XlsSlotValue> XlsRecordSink::tickedReferences() const {
  std::vector<XlsSlotValue> refs;
  for (int g = 0; g < rack_.totalChannels; ++g)
    if (map_.state(g) == CheckState::Ticked) refs.push_back({g, ReferenceOf(rack_, g).reference});
  return refs;
}

bool XlsRecordSink::ColumnsFit(std::string& message) const {
  int lastFitting = -1, firstBeyond = -1;
  for (int g = 0; g < rack_.totalChannels; ++g) {
    if (map_.state(g) != CheckState::Ticked) continue;
    if (SlotColumn(place, g) <= kLastSheetColumn && SlotColumn(place, g) >= 0) {
      lastFitting = g;
    } else if (firstBeyond < 0) {
      firstBeyond = g;
    }
  }
  if (firstBeyond < 0) return true;
  const int maxSlot = FirstSlotBeyondSheet(place) - 1;
  message = "An XLS sheet has 256 columns: with the block at column " +
            std::to_string(place.blockCol) + " only channels CH1 to CH" +
            std::to_string(maxSlot + 1) + " fit, but CH" + std::to_string(firstBeyond + 1) +
            " is ticked. Untick the channels above CH" + std::to_string(maxSlot + 1) +
            " or choose the CSV format.";
  (void)lastFitting;
  return false;
}

// A workbook this sink went on in keeps the name of the series it belongs to, so continuing it
// later still numbers the next one after the operator's name.
void XlsRecordSink::nameSeries() {
  if (!rolledTo_.count(fileName)) seriesName_ = fileName;
}

void XlsRecordSink::Init(bool clear) {
  nameSeries();
  const LocalDateTime now = clock().localNow();
  noted([&]() {
    InitWorkbook(workbook, place, fileName, clear, dateText(now, regional_),
                 timeText(now, regional_));
  });
  dirty_ = false;
}

void XlsRecordSink::Continue(int sampleCount) {
  nameSeries();
  ContinueWorkbook(workbook, place, fileName, sampleCount);
  dirty_ = false;
}

void XlsRecordSink::BlockStart(const std::string& comment, int sampleCount) {
  comment_ = comment;
  // Continued numbering stays in the workbook it is in (a later one when a sheet was full).
  if (sampleCount == 0) sampleBase_ = 0;
  const auto refs = tickedReferences();
  WriteBlockStart(workbook, place, comment, refs);
  noted([&]() { WriteWorkbook(workbook); });
  dirty_ = false;
  lastSave_ = clock().monotonicMillis();
}

void XlsRecordSink::EndBlock(int sampleCount, bool append) {
  Save();
  zerin::EndBlock(place, sampleCount, append);
}

void XlsRecordSink::beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                                double temperature, const std::string& waveLength) {
  sampleCount_ = sample;
  date_ = dateText(when, regional_);
  stamp_ = stamp;
  temperature_ = temperature;
  waveLength_ = waveLength;
  values_.clear();
}

void XlsRecordSink::value(int slot, double x) { values_.push_back({slot, x}); }

void XlsRecordSink::writeRow(const Row& row) {
  XlsSample sample{row.date, row.stamp, row.temperature, row.waveLength, row.values};
  WriteSampleRow(workbook, place, row.sample - sampleBase_, sample);
  dirty_ = true;
}

bool XlsRecordSink::rollOver() {
  if (!saveNow()) return false;  // the full workbook is not on disk yet: keep the rows
  if (seriesName_.empty()) seriesName_ = fileName;
  const std::string next = NextWorkbookName(seriesName_);
  // The next workbook is made in a copy first, so a failure leaves this sink as it was.
  Workbook book;
  XlsPlacement nextPlace;
  const LocalDateTime now = clock().localNow();
  InitWorkbook(book, nextPlace, next, true, dateText(now, regional_), timeText(now, regional_));
  WriteBlockStart(book, nextPlace, comment_, tickedReferences());
  const std::string full = fileName;
  workbook = std::move(book);
  place = nextPlace;
  fileName = next;
  rolledTo_.insert(next);
  sampleBase_ = waiting_.front().sample;
  for (const Row& row : waiting_) writeRow(row);
  waiting_.clear();
  if (journal) journal->dataFile("rollover", next, "the sheet of " + full + " is full");
  if (onNewFile) onNewFile(next);
  saveNow();
  return true;
}

void XlsRecordSink::endSample() {
  if (fileName.empty()) return;  // never into a file the operator did not choose
  try {
    Row row{sampleCount_, date_, stamp_, waveLength_, temperature_, values_};
    if (!waiting_.empty() || SampleRowIndex(place, row.sample - sampleBase_) > lastSheetRow) {
      waiting_.push_back(std::move(row));
      if (clock().monotonicMillis() - lastSave_ >= kSaveEveryMs || waiting_.size() == 1) rollOver();
      return;
    }
    writeRow(row);
  } catch (const std::exception& e) {
    report(e.what());
    return;
  }
  if (clock().monotonicMillis() - lastSave_ >= kSaveEveryMs) Save();
}

void XlsRecordSink::Save() {
  if (fileName.empty()) return;
  if (waiting_.empty()) {
    saveNow();
    return;
  }
  try {
    rollOver();  // the waiting rows go on in the next workbook once the full one is on disk
  } catch (const std::exception& e) {
    report(e.what());
  }
}

bool XlsRecordSink::saveNow() {
  if (!dirty_) return true;
  try {
    WriteWorkbook(workbook);
    dirty_ = false;
    if (!lastError_.empty() && journal) journal->dataFile("saved again", fileName, {});
    lastError_.clear();
  } catch (const std::exception& e) {
    report(e.what());
  }
  lastSave_ = clock().monotonicMillis();
  return !dirty_;
}

}  // namespace zerin
