// The inner loop of the analysis view, eight channels per vector operation: for each scan, the
// readings that are on their channel's current gain and below the value where the conversion
// folds back go into the channel's smallest and largest ADC value and become its last valid
// reading; the others (another gain, a folded or missing reading) are left to the caller's
// reading-by-reading rule, which may change the channel's current gain.
#pragma once

#include <cstdint>

namespace zerin {

struct alignas(16) VectorLanes {
  uint16_t cur[24];       // current gain per channel (0xFFFF: none yet)
  uint16_t limit[24];     // largest ADC value on the current gain that does not fold back
  uint16_t ignored[24];   // 0xFFFF for channels that do not take part
  uint16_t min[24];       // smallest and largest ADC value taken since the last reset
  uint16_t max[24];
  uint16_t lastAdc[24];   // the last valid reading (ADC value and gain) ...
  uint16_t lastGain[24];
  uint16_t seen[24];      // ... 0xFFFF once there is one in the bucket
};

// True when this processor runs the vector loop.
bool VectorScansAvailable();

// Takes scans first, first + 1, ... (at most `count`) of a block into `lanes`, and stops after
// the first scan in which a taking-part reading was left out: `leftOut` then has bit c set for
// each such channel c (0 when every scan taken was whole). Returns the number of scans taken.
int TakeScans(VectorLanes& lanes, const uint8_t* block, int first, int count, uint32_t& leftOut);

}  // namespace zerin
