// The samples table's rows for COPY, in the server's binary form (exact values, nothing for the
// server to parse) and in its text form. The binary form takes only what this program writes: a
// run id that is a UUID and a time "YYYY-MM-DD HH:MM:SS" with up to six digits of fraction and
// its offset from UTC (or none: the station's local time); a record with anything else goes in
// the text form, where the server judges it.
#pragma once

#include <cstdint>
#include <string>

#include "store/store_records.h"

namespace zerin {

// The columns both forms fill, in their order.
inline constexpr const char* kSampleColumns =
    "(run, sample_no, taken_at, temperature, readings, stand_in)";

// Microseconds since 2000-01-01 00:00:00 UTC (the server's timestamptz) of a time text; false
// when the text is not of the form above or names no such day or time.
bool TimestampMicros(const std::string& text, int64_t& micros);
// The 16 bytes of a UUID "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; false for anything else.
bool UuidBytes(const std::string& text, uint8_t (&bytes)[16]);

// Whether the sample goes in the binary form.
bool BinaryEncodable(const StoreSample& s);

// The binary form's file header and trailer, around its rows.
void AppendBinaryCopyHeader(std::string& out);
void AppendBinaryCopyTrailer(std::string& out);
// One row; false (and `out` as it was) when the sample is not BinaryEncodable.
bool AppendBinarySampleRow(std::string& out, const StoreSample& s);

// A number in the server's text form (NaN and the infinities spelled as it reads them).
void AppendServerNumber(std::string& out, double v);
// One row of the text form, with its line end.
void AppendTextSampleRow(std::string& out, const StoreSample& s);

}  // namespace zerin
