// Scope mode: each pass of the capture fetches two consecutive blocks, looks in the first for a
// crossing of the threshold on the trigger channel and redraws the trace: 51 scans from the
// crossing, or the 50 scans of the second block when there was none. Nothing is stored.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "bulk/bulk_sinks.h"
#include "instruments/usbopm.h"
#include "rack/channel_history.h"
#include "rack/rack.h"

namespace zerin {

// The trigger panel and the "Time Scale" group, read at each pass (the time scale only when the
// run starts).
struct ScopeOptions {
  int triggerChannel = 1;         // TrigCH "Channel :", 1..24
  double threshold = 0;           // TrigTH "Threshold :", dBm, or mW with milliWatt
  bool rising = true;             // TrigRise "Rising" (else falling)
  bool milliWatt = false;         // rbmW "mW": threshold and plotted values in mW
  int readingsPerSecond = 120;    // edRpS "Measurments Per Second :"
  bool milliseconds = false;      // rbTSmSec "mSec" (else "Sec")
  bool relative = false;          // "Measure Relative Power"
  std::array<bool, 24> ticked{};  // entries 0..23 of the channel list
};

struct ScopeTraceResult {
  bool armed = false;  // the trigger channel was on the far side of the threshold
  bool triggered = false;
  int triggerScan = -1;  // scan of the first block in which the trigger fired
  int examined = 0;      // e after the first block (51 when no trigger fired)
  int points = 0;        // points sent, all channels together
};

class ScopeTrace {
 public:
  ScopeTrace(DeviceRack& rack, ChannelHistory& history) : rack_(rack), history_(history) {}

  ScopeOptions options;
  BulkGraphSink* sink = nullptr;
  // Diagnostic lines of the hidden status memo ("b:%d, t: %d" after each block).
  std::function<void(const std::string&)> statusLine;

  // Start of a run: the X divisor from the time scale.
  void Prepare();
  double xDivisor() const { return x_; }
  // One pass: two blocks from the first meter, then their trace.
  ScopeTraceResult Pass();
  // The trace of two blocks already fetched (no bridge traffic).
  ScopeTraceResult Trace(const TBuffer& a, const TBuffer& b);

 private:
  double reading(TUSBOPM& m, int c, const uint8_t* sample);
  int plotScan(TUSBOPM& m, const uint8_t* scan, double X);

  DeviceRack& rack_;
  ChannelHistory& history_;
  double x_ = 120;
  TBuffer blockA_{};
  TBuffer blockB_{};
};

}  // namespace zerin
