#include "measurement/xls_record_sink.h"

#include <filesystem>

#include "measurement/references.h"
#include "storage/workbook_error.h"
#include "storage/workbook_writer.h"

namespace zerin {

namespace {
constexpr int kLastColumn = 255;
constexpr int kLastRow = 65535;
}  // namespace

// The number goes before the extension, so the file still opens as a workbook.
std::string NextWorkbookName(const std::string& fileName) {
  const std::filesystem::path p(fileName);
  for (int k = 1;; ++k) {
    std::filesystem::path candidate = p;
    candidate.replace_filename(p.stem().string() + std::to_string(k) + p.extension().string());
    if (!std::filesystem::exists(candidate)) return candidate.string();
  }
}

XlsRecordSink::XlsRecordSink(DeviceRack& rack, const ChannelMap& map)
    : rack_(rack), map_(map), regional_(userRegionalFormats()) {}

void XlsRecordSink::report(const std::string& text) {
  lastError_ = text;
  if (onError) onError(text);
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
    if (SlotColumn(place, g) <= kLastColumn && SlotColumn(place, g) >= 0) {
      lastFitting = g;
    } else if (firstBeyond < 0) {
      firstBeyond = g;
    }
  }
  if (firstBeyond < 0) return true;
  const int maxSlot = kLastColumn - place.blockCol - 5;
  message = "An XLS sheet has 256 columns: with the block at column " +
            std::to_string(place.blockCol) + " only channels CH1 to CH" +
            std::to_string(maxSlot + 1) + " fit, but CH" + std::to_string(firstBeyond + 1) +
            " is ticked. Untick the channels above CH" + std::to_string(maxSlot + 1) +
            " or choose the CSV format.";
  (void)lastFitting;
  return false;
}

void XlsRecordSink::Init(bool clear) {
  const LocalDateTime now = clock().localNow();
  InitWorkbook(workbook, place, fileName, clear, dateText(now, regional_),
               timeText(now, regional_));
  dirty_ = false;
}

void XlsRecordSink::Continue(int sampleCount) {
  ContinueWorkbook(workbook, place, fileName, sampleCount);
  dirty_ = false;
}

void XlsRecordSink::BlockStart(const std::string& comment, int sampleCount) {
  comment_ = comment;
  // Continued numbering stays in the workbook it is in (a later one when a sheet was full).
  if (sampleCount == 0) sampleBase_ = 0;
  const auto refs = tickedReferences();
  WriteBlockStart(workbook, place, comment, refs);
  WriteWorkbook(workbook);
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

void XlsRecordSink::startNextFile(int sampleCount) {
  Save();
  const std::string next = NextWorkbookName(fileName);
  fileName = next;
  place = XlsPlacement{};
  Init(true);
  sampleBase_ = sampleCount;
  WriteBlockStart(workbook, place, comment_, tickedReferences());
  if (onNewFile) onNewFile(next);
}

void XlsRecordSink::endSample() {
  if (fileName.empty()) return;  // never into a file the operator did not choose
  const int n = sampleCount_;
  try {
    if (SampleRowIndex(place, n - sampleBase_) > kLastRow) startNextFile(n);
    XlsSample sample{date_, stamp_, temperature_, waveLength_, values_};
    WriteSampleRow(workbook, place, n - sampleBase_, sample);
    dirty_ = true;
  } catch (const WorkbookError& e) {
    report(e.what());
    return;
  }
  if (clock().monotonicMillis() - lastSave_ >= kSaveEveryMs) Save();
}

void XlsRecordSink::Save() {
  if (!dirty_ || fileName.empty()) return;
  try {
    WriteWorkbook(workbook);
    dirty_ = false;
    lastError_.clear();
  } catch (const WorkbookError& e) {
    report(e.what());
  }
  lastSave_ = clock().monotonicMillis();
}

}  // namespace zerin
