// What the run tells its journal, gathered from the rack and the channel map: the meters and
// ticked slots of a run, the references in use with the time each was captured. The window and
// the headless run both feed a JournalEvents through this class; it holds no widget.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "rack/channel_map.h"
#include "rack/rack.h"
#include "storage/run_journal.h"

namespace zerin {

class RunJournalFeed {
 public:
  RunJournalFeed(const DeviceRack& rack, const ChannelMap& map) : rack_(rack), map_(map) {}

  JournalEvents* journal = nullptr;

  // The references of the ticked slots were captured now, but for the slots in `missed`.
  void ReferencesCaptured(const std::vector<int>& missed = {});
  // A run begins: its description, then the references it uses.
  void RunStarted(const std::string& mode, int64_t periodMs, int64_t testLengthMs, bool relative,
                  int firstSample);
  void RunEnded(int samples, const std::string& how);
  // A line of the meters' health (lost, answering again, cycles missed) for meter `slot`.
  void MeterNote(int slot, const std::string& text);
  // A note of the fleet store about the run.
  void StoreNote(const std::string& text);

  std::vector<JournalMeter> Meters() const;
  std::vector<JournalReference> References() const;

 private:
  const DeviceRack& rack_;
  const ChannelMap& map_;
  std::map<int, std::string> capturedAt_;  // slot -> local time of its capture
};

// Meter `slot` of the rack as the journal records it.
JournalMeter JournalMeterOf(const DeviceRack& rack, int slot);

// Local time in ISO 8601 with milliseconds.
std::string JournalTimeNow();

}  // namespace zerin
