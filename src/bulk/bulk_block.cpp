#include "bulk/bulk_block.h"

#include <algorithm>

#include "bulk/bulk_file.h"

namespace zerin {

void MarkMissingSamples(TBuffer& buffer, int received) {
  const size_t whole =
      std::min<size_t>(received > 0 ? static_cast<size_t>(received) : 0, kBulkBlockBytes) /
      kBulkSampleBytes * kBulkSampleBytes;
  for (size_t at = whole; at < kBulkBlockBytes; at += kBulkSampleBytes) {
    buffer[at] = 0;
    buffer[at + 1] = 0;
    buffer[at + 2] = kMissingSampleGain;
  }
}

int FetchBulkBlock(TUSBOPM& meter, TBuffer& buffer) {
  const int got = meter.GetBulk(0, buffer);
  MarkMissingSamples(buffer, got);
  return got;
}

}  // namespace zerin
