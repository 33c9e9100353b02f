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
// stored as the reference at the channel's wave index. A reading that did not arrive whole and
// valid this time (a failed readout, a record out of range, a meter whose tables are not read)
// is not stored: the slot keeps the reference it had. Returns those slots. Autorange and the
// settling wait are the caller's.
std::vector<int> CaptureReferences(DeviceRack& rack, const ChannelMap& map);

// REF as a run takes it: a settling pause of 100 ms (messages go on being processed), the
// capture, `feed` told which references were taken now, and the operator and the journal
// told which were not.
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
