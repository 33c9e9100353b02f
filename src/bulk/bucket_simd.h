// The inner loop of the analysis view, eight channels per vector operation. Each channel has
// two current gains (an autoranging channel near the edge of a range moves between two); for
// each scan, the readings on one of them and below the value where the conversion folds back go
// into that gain's smallest and largest ADC value and become the channel's last valid reading.
// The others (a third gain, a folded or missing reading) are left to the caller's
// reading-by-reading rule, which may change the channel's current gains.
#pragma once

#include <cstdint>

namespace zerin {

struct alignas(16) VectorLanes {
  // Per channel and current gain (A, B): the gain (0xFFFF: none), the largest ADC value on it
  // that does not fold back, and the smallest and largest ADC value taken since the last reset.
  uint16_t gainA[24], limitA[24], minA[24], maxA[24];
  uint16_t gainB[24], limitB[24], minB[24], maxB[24];
  uint16_t ignored[24];  // 0xFFFF for channels that do not take part
  uint16_t lastAdc[24];  // the last valid reading (ADC value and gain) ...
  uint16_t lastGain[24];
  uint16_t seen[24];  // ... 0xFFFF once there is one in the bucket
};

// True when this processor runs the vector loop.
bool VectorScansAvailable();

// Takes scans first, first + 1, ... (at most `count`) of a block for the eight channels of
// `group` (0: channels 0..7, 1: 8..15, 2: 16..23), and stops after the first scan in which a
// taking-part reading of the group was left out: `leftOut` then has bit i set for each such
// channel 8 x group + i (0 when every scan taken was whole). Returns the number of scans taken.
int TakeScans(VectorLanes& lanes, int group, const uint8_t* block, int first, int count,
              uint32_t& leftOut);

// The same for groups 0 and 1 together (channels 0..15; bit c of `leftOut` for channel c), on
// processors with 256-bit vectors.
bool WideScansAvailable();
int TakeScansWide(VectorLanes& lanes, const uint8_t* block, int first, int count,
                  uint32_t& leftOut);

}  // namespace zerin
