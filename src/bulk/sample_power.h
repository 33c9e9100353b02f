// One stored bulk sample converted like a live reading: its ADC value and gain go into the
// meter's channel record and ReadPowerChannel converts them. A gain outside 0..7 is an invalid
// reading (not-a-number) on every conversion path: it marks a sample that never arrived.
#pragma once

#include <cstdint>
#include <limits>

#include "instruments/usbopm.h"

namespace zerin {

inline double SamplePower(TUSBOPM& meter, int channel, const uint8_t* sample) {
  TCHRecord& rec = meter.chBuffer[channel];
  rec.adcValue = static_cast<uint16_t>(sample[0] | sample[1] << 8);
  rec.gain = sample[2];
  if (sample[2] >= kGains) return std::numeric_limits<double>::quiet_NaN();
  double p = 0;
  meter.ReadPowerChannel(channel, p);
  return p;
}

}  // namespace zerin
