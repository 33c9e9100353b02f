// What a run tells the fleet store, in the run's own terms: a run starts (station facts come
// from the store), references are captured, samples are taken, events happen, the run ends; a
// bulk run leaves its summary. The run code feeds this through one adapter; whatever drives the
// runs later only has to call these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/store_records.h"

namespace zerin {

class RunStoreInput {
 public:
  virtual ~RunStoreInput() = default;

  struct RunStart {
    std::string at;    // local "YYYY-MM-DD HH:MM:SS.mmm"
    std::string mode;  // "timed", "continuous", "single"
    int64_t periodMs = 0;
    bool relative = false;
    std::string comment;
    std::vector<int> measuredSlots;  // measured slots, in the order of each sample's values
    std::vector<StoreMeter> meters;
  };
  struct Sample {
    int64_t number = 0;
    std::string at;
    double temperature = 0;
    std::vector<double> values;    // one per slot of the run
    std::vector<uint8_t> standIn;  // 1 where the value stands in for an invalid reading
  };
  struct BulkRunSummary {
    std::string at;  // start of the capture
    double lengthSeconds = 0;
    double rate = 0;
    int64_t blocks = 0;
    std::string fidelity;
    std::string fileName;
  };

  // Returns how many bytes of the run's texts (comment, meters) were not UTF-8 and are stored
  // as U+FFFD.
  virtual int runStarted(const RunStart& run) = 0;
  virtual void referenceCaptured(const std::string& at, const std::vector<double>& values) = 0;
  virtual void sample(const Sample& s) = 0;
  virtual void event(const std::string& at, const std::string& kind, const std::string& text) = 0;
  // `how`: "stopped", "test length", "meter lost", ...
  virtual void runEnded(const std::string& at, const std::string& how) = 0;
  virtual void bulkRun(const BulkRunSummary& bulk) = 0;
};

}  // namespace zerin
