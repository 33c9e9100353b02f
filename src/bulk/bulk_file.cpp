#include "bulk/bulk_file.h"

#include <cmath>
#include <cstdio>

namespace zerin {

std::string BulkStamp::text() const {
  char t[48];
  std::snprintf(t, sizeof t, "%.2d:%.2d:%.2d.%.3d", hour, minute, second, quarterMs * 4);
  return t;
}

BulkStamp ReadStamp(const uint8_t* record) {
  const uint8_t* s = record + kStampAt;
  return {s[0], s[1], s[2], s[3]};
}

void WriteStamp(uint8_t* record, const BulkStamp& stamp) {
  uint8_t* s = record + kStampAt;
  s[0] = static_cast<uint8_t>(stamp.hour);
  s[1] = static_cast<uint8_t>(stamp.minute);
  s[2] = static_cast<uint8_t>(stamp.second);
  s[3] = static_cast<uint8_t>(stamp.quarterMs);
}

BulkHeader ReadHeader(const uint8_t* record) {
  return {record[0], record[1], record[2], record[3] | record[4] << 8};
}

void WriteHeader(uint8_t* record, const BulkHeader& header) {
  record[0] = static_cast<uint8_t>(header.hours);
  record[1] = static_cast<uint8_t>(header.minutes);
  record[2] = static_cast<uint8_t>(header.seconds);
  record[3] = static_cast<uint8_t>(header.blockCount & 0xFF);
  record[4] = static_cast<uint8_t>((header.blockCount >> 8) & 0xFF);
}

HmsSplit SplitMinutes(double minutes) {
  if (!(minutes > 0)) return {};
  // Whole seconds first: a fraction such as 0.8 minute is 47.99999... seconds in binary.
  const double total = std::floor(minutes * 60.0 + 1e-6);
  if (total >= 2147483647.0) return {596523, 14, 7};  // the largest whole-second length
  const long long s = static_cast<long long>(total);
  return {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
}

std::string HmsText(const HmsSplit& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%d:%d:%d", t.hours, t.minutes, t.seconds);
  return text;
}

double HeaderLengthMinutes(const BulkHeader& header) {
  const double l = header.hours * 60.0 + header.minutes + header.seconds / 60.0;
  return l == 0 ? 1.0 / 60.0 : l;
}

double BucketOf(long long blocks, double lengthMinutes) {
  return (50.0 * static_cast<double>(blocks)) / (lengthMinutes * 1000.0);
}

std::string CountLabelText(long long samples) { return kCountLabel + std::to_string(samples); }

std::string TestLengthLabelText(const HmsSplit& t) { return kTestLengthLabel + HmsText(t); }

}  // namespace zerin
