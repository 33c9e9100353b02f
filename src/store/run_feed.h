// The one adapter between today's run code and the fleet store: it stands in the acquisition's
// data file place (passing every record on to the data file sink behind it) and tells the
// store what the run does, in the store's own terms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "store/run_input.h"
#include "store/store_time.h"

namespace zerin {

class StoreRunFeed final : public RecordSink {
 public:
  StoreRunFeed(RunStoreInput& store, const Acquisition& acquisition, DeviceRack& rack,
               const ChannelMap& map);

  // The data file's sink, which gets every record as before (nullptr: none).
  RecordSink* next = nullptr;

  // A run starts with the slots measured now, the meters of the rack and their references.
  // Returns what the run's journal should say of it (empty: nothing), such as texts the store
  // had to change.
  std::string runStarted(const std::string& mode, int64_t periodMs, bool relative,
                         const std::string& comment);
  // The references of the run's slots were captured again.
  void referenceCaptured();
  void event(const std::string& kind, const std::string& text);
  void runEnded(const std::string& how);

  void beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                   double temperature, const std::string& waveLength) override;
  void value(int slot, double x) override;
  void endSample() override;

 private:
  std::string now() const;
  RunStoreInput& store_;
  const Acquisition& acq_;
  DeviceRack& rack_;
  const ChannelMap& map_;
  bool inRun_ = false;
  std::vector<int> slots_;
  std::vector<int> position_;  // slot g -> index into a sample's values, -1 when not in the run
  RunStoreInput::Sample sample_;
};

}  // namespace zerin
