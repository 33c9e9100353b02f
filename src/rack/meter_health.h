// What the run knows about each meter's answers: a readout that fails makes that meter's
// readings invalid for the cycle (never the stale bytes of an earlier reply), the operator is
// told once when a meter stops answering and again when it answers, and a meter whose bridge
// is gone is looked for by its serial number every few seconds and reopened. A meter that keeps
// failing is asked on a slower schedule (after a second, then every 2, 4 and 8 s) until it
// answers, so that each of its failures costs the others' cycle only now and then.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "rack/rack.h"
#include "seams/clock.h"

namespace zerin {

class MeterHealth {
 public:
  static constexpr uint64_t kReconnectEveryMs = 3000;
  // Consecutive missed cycles after which a failing meter is asked on the slower schedule.
  static constexpr int kMissesBeforeSlowRetry = 4;
  static constexpr uint64_t kFirstRetryMs = 1000;
  static constexpr uint64_t kLongestRetryMs = 8000;

  struct State {
    bool failing = false;      // the last readout failed
    bool gone = false;         // the bridge failed: the meter is looked for, not read
    LocalDateTime since{};     // when it stopped answering
    int missedCycles = 0;      // of the current failure
    int failedCycles = 0;      // since the run began
    int replacedReadings = 0;  // since the run began
    int reconnects = 0;
    uint64_t nextAttemptMs = 0;
    uint64_t retryEveryMs = 0;  // > 0: asked on the slower schedule, next at nextRetryMs
    uint64_t nextRetryMs = 0;
    bool tablesMissing = false;  // told that its tables could not be read
    uint64_t nextTablesMs = 0;   // when its tables are asked for again
  };

  explicit MeterHealth(DeviceRack& rack) : rack_(rack) {}

  // Status lines (memo, console) and the warning shown once per failure.
  std::function<void(const std::string&)> memo;
  // The same lines with the rack slot of the meter they are about (for the run journal).
  std::function<void(int, const std::string&)> onEvent;

  // Before the readout of meter d in a cycle: false when the meter must not be read (its bridge
  // is gone and no reconnection succeeded now).
  bool BeforeReadout(int d);
  // After the readout: its result and the driver's record and bridge status.
  void AfterReadout(int d, int result);
  // Whether channel c of meter d holds a valid reading of this cycle.
  bool Valid(int d, int c) const;
  void CountReplaced(int d) { ++states_[d].replacedReadings; }

  const State& state(int d) const { return states_[d]; }
  bool anyGone() const;
  // One line per meter with its counts.
  std::vector<std::string> Summary() const;
  // "Meter %d (description, serial %s)"
  std::string name(int d) const;

 private:
  bool Reconnect(int d);
  // Puts a failing meter's next attempt further off (kFirstRetryMs, doubling to kLongestRetryMs).
  void SlowerRetry(int d);
  // The tables of meter d, read again when they could not be; true when they are read.
  bool TablesRead(int d);
  void tell(int d, const std::string& text);
  DeviceRack& rack_;
  std::array<State, kRackSlots> states_{};
  std::array<bool, kRackSlots> readThisCycle_{};
};

}  // namespace zerin
