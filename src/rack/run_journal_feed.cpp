#include "rack/run_journal_feed.h"

#include <algorithm>
#include <cstdio>

#include "rack/references.h"
#include "seams/clock.h"

namespace zerin {

std::string JournalTimeNow() {
  const LocalDateTime t = clock().localNow();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.msec);
  return text;
}

JournalMeter JournalMeterOf(const DeviceRack& rack, int slot) {
  JournalMeter j;
  j.slot = slot;
  const TUSBOPM* m = rack.meter(slot);
  if (!m) return j;
  j.description = m->deviceDesc;
  j.serial = m->serialNumberUSB;
  j.product = m->mfgProductID;
  j.firmware = std::to_string(m->mfgFWRevision);
  j.waveLengthNm = m->waveTable[m->chBuffer[0].waveIndex & 7];
  j.autorange = m->chBuffer[0].setGain == kNoGainSent;
  j.gain = j.autorange ? -1 : m->chBuffer[0].setGain;
  return j;
}

std::vector<JournalMeter> RunJournalFeed::Meters() const {
  std::vector<JournalMeter> meters;
  for (int d = 0; d < rack_.USBDevices; ++d)
    if (rack_.meter(d)) meters.push_back(JournalMeterOf(rack_, d));
  return meters;
}

std::vector<JournalReference> RunJournalFeed::References() const {
  std::vector<JournalReference> refs;
  for (int g = 0; g < rack_.totalChannels; ++g) {
    if (map_.state(g) != CheckState::Ticked) continue;
    const ReferenceCell cell = ReferenceOf(rack_, g);
    const auto at = capturedAt_.find(g);
    refs.push_back(
        {g, cell.reference, cell.waveLength, at == capturedAt_.end() ? std::string() : at->second});
  }
  return refs;
}

void RunJournalFeed::ReferencesCaptured(const std::vector<int>& missed) {
  const std::string now = JournalTimeNow();
  for (int g = 0; g < rack_.totalChannels; ++g)
    if (map_.state(g) == CheckState::Ticked &&
        std::find(missed.begin(), missed.end(), g) == missed.end())
      capturedAt_[g] = now;
  if (journal) journal->references(References());
}

void RunJournalFeed::RunStarted(const std::string& mode, int64_t periodMs, int64_t testLengthMs,
                                bool relative, int firstSample) {
  if (!journal) return;
  JournalRunStart run;
  run.mode = mode;
  run.periodMs = periodMs;
  run.testLengthMs = testLengthMs;
  run.relative = relative;
  run.firstSample = firstSample;
  run.meters = Meters();
  for (int g = 0; g < rack_.totalChannels; ++g)
    if (map_.measured(g)) run.tickedSlots.push_back(g);
  journal->runStarted(run);
  journal->references(References());
}

void RunJournalFeed::RunEnded(int samples, const std::string& how) {
  if (journal) journal->runEnded(samples, how);
}

void RunJournalFeed::MeterNote(int slot, const std::string& text) {
  if (journal) journal->meterFault(slot, text);
}

void RunJournalFeed::StoreNote(const std::string& text) {
  if (journal) journal->storeNote(text);
}

}  // namespace zerin
