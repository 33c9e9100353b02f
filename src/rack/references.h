// Reference capture: the absolute power of a channel stored as its reference at its current
// wave index, in the meter's calibration table.
#pragma once

#include <string>
#include <vector>

#include "rack/channel_map.h"
#include "rack/rack.h"

namespace zerin {

class RunJournalFeed;

// The wave index of a channel for a capture: above 7 the operator is told
// ("waveIndex not masked: %d") and the low three bits are used.
int CaptureWaveIndex(int waveIndex);

// REF: one readout of the slot's meter per slot, then for every ticked slot the reading is
// stored as the reference at the channel's wave index (as it comes, invalid readings too).
// Autorange and the settling wait are the caller's.
void CaptureReferences(DeviceRack& rack, const ChannelMap& map);

// REF as a run takes it: a settling pause of 100 ms (messages go on being processed), the
// capture, and `feed` told when each reference was taken.
void TakeReferences(DeviceRack& rack, const ChannelMap& map, RunJournalFeed& feed);

// The "wl" and "ref" rows of one slot: wavelength (nm) and reference (dBm) at the channel's
// current wave index.
struct ReferenceCell {
  int waveLength = 0;
  double reference = 0;
};
ReferenceCell ReferenceOf(const DeviceRack& rack, int g);

// The wavelength the last slot of the map is set to (the reference record's wavelength).
int LastSlotWaveLength(const DeviceRack& rack);

}  // namespace zerin
