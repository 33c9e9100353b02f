// One bulk block fetched from the first meter into a record buffer. The meter may deliver
// fewer than 3600 bytes (nothing buffered, a late or short reply) or fail the read; the samples
// that did not arrive whole are then marked as invalid readings (ADC 0 on the gain byte 0xFF,
// which no conversion accepts) instead of keeping the bytes of an earlier block, so no stale
// scan is passed off as a new one. The file format is unchanged.
#pragma once

#include "instruments/usbopm.h"

namespace zerin {

// Returns GetBulk's result: the bytes received, or a negative status.
int FetchBulkBlock(TUSBOPM& meter, TBuffer& buffer);
// Marks every sample from byte `received` on (rounded down to a whole sample) as missing.
void MarkMissingSamples(TBuffer& buffer, int received);

}  // namespace zerin
