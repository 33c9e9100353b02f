// The bulk file: fixed 5001-byte records, nothing before, between or after them. Record 0 is the
// header (test length h, m, s and the block count modulo 65536); records 1..N hold one block of
// 50 scans x 24 channels x (ADC low, ADC high, gain) each, stamped at bytes 4850..4853 with the
// local time read just before the block was requested (hour plus 24 per midnight passed, minute,
// second, millisecond / 4). Multi-byte numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "instruments/usbopm.h"

namespace zerin {

constexpr size_t kBulkRecordBytes = 5001;
constexpr size_t kStampAt = 4850;  // hour, minute, second, millisecond / 4
constexpr int kScansPerBlock = 50;
static_assert(sizeof(TBuffer) == kBulkRecordBytes);

// A gain byte that no conversion accepts: the samples of a block that did not arrive carry it,
// so that readers treat them as invalid readings.
constexpr uint8_t kMissingSampleGain = 0xFF;

struct BulkStamp {
  int hour = 0;  // plus 24 per midnight passed, as stored (0..255)
  int minute = 0;
  int second = 0;
  int quarterMs = 0;  // millisecond / 4, 0..249

  // hour x 3600 + minute x 60 + second + quarterMs / 250.
  double seconds() const { return hour * 3600.0 + minute * 60.0 + second + quarterMs / 250.0; }
  // hour x 60 + minute + second / 60 (the millisecond byte ignored).
  double minutes() const { return hour * 60.0 + minute + second / 60.0; }
  // "%.2d:%.2d:%.2d.%.3d" of hour, minute, second and quarterMs x 4.
  std::string text() const;
  // A time of day could have produced it.
  bool plausible() const { return minute < 60 && second < 60 && quarterMs < 250; }
};

BulkStamp ReadStamp(const uint8_t* record);
void WriteStamp(uint8_t* record, const BulkStamp& stamp);

struct BulkHeader {
  int hours = 0;  // test length
  int minutes = 0;
  int seconds = 0;
  int blockCount = 0;  // as stored: the block count modulo 65536
};

BulkHeader ReadHeader(const uint8_t* record);
// Bytes 0..4 only; the rest of the record is left as it is.
void WriteHeader(uint8_t* record, const BulkHeader& header);

// A whole test length in minutes split into hours, minutes and seconds (floor of each part; the
// split is taken on whole seconds so that 9.8 minutes gives 0:9:48 whatever the rounding of the
// fraction).
struct HmsSplit {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};
HmsSplit SplitMinutes(double minutes);
// "%d:%d:%d".
std::string HmsText(const HmsSplit& t);

// The test length of a header in minutes; a length of 0 counts as one second.
double HeaderLengthMinutes(const BulkHeader& header);
// Sample density: (50 x blocks) / (length in minutes x 1000).
double BucketOf(long long blocks, double lengthMinutes);

// Labels of the analysis panel.
inline constexpr const char* kCountLabel = "Count : ";
inline constexpr const char* kTestLengthLabel = "Test Length : ";
std::string CountLabelText(long long samples);       // "Count : 15000"
std::string TestLengthLabelText(const HmsSplit& t);  // "Test Length : 0:9:48"

}  // namespace zerin
