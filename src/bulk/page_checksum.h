// The checksum of one page of the min/max index: CRC-32C over four interleaved streams of 8-byte
// words (so the processor's CRC instruction runs four chains at once), the four folded into 64
// bits. The same value on every processor: where the instruction is missing, a table does it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerin {

uint64_t PageChecksum(const uint8_t* data, size_t bytes);
// The same through the table alone (the reference of the fast version).
uint64_t PageChecksumPlain(const uint8_t* data, size_t bytes);

}  // namespace zerin
