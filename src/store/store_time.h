// Times of the store. A station writes the wall-clock time of a sample with its offset from
// UTC ("2026-10-25 02:30:00.000+02:00"), so that the hour that repeats when the clocks go back
// is no longer ambiguous; the store keeps the instant (timestamptz) and shows it in the local
// time of whoever reads it. A time written without an offset (by an older program) is taken as
// this station's local time.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "seams/clock.h"

namespace zerin {

// An offset from UTC that is not known.
inline constexpr int kNoUtcOffset = INT_MIN;

// "YYYY-MM-DD HH:MM:SS.mmm", followed by "+HH:MM" when the offset from UTC (local time minus
// UTC, in seconds) is known.
std::string StoreTimeText(const LocalDateTime& t, int utcOffsetSeconds = kNoUtcOffset);
// The same into `out` (at least kStoreTimeSize bytes, ended by a zero), without allocating.
inline constexpr size_t kStoreTimeSize = 48;
void FormatStoreTime(const LocalDateTime& t, int utcOffsetSeconds, char* out);

// The station's offset from UTC now: that of a local time just read from the clock.
int CurrentUtcOffsetSeconds();

// Splits a time text into its wall-clock part and its offset from UTC in seconds. Without an
// offset (`hasZone` false) the text must end after the seconds or their fraction. False when
// the text is not a time of the form "YYYY-MM-DD HH:MM:SS[.f][zone]" with zone "Z", "+HH",
// "+HHMM" or "+HH:MM" (or "-").
bool SplitZone(const std::string& text, std::string& wall, bool& hasZone, int& offsetSeconds);

// The offset from UTC of this station's local wall-clock time (year .. second), as the C
// library's time zone rules give it; for a time that comes twice, one of the two.
int LocalOffsetSeconds(int year, int month, int day, int hour, int minute, int second);

// `text` with the station's offset appended when it names none; other texts as they are (the
// server judges them).
std::string WithZone(const std::string& text);

// The local date and time of an instant (milliseconds since 1970 UTC), and its offset from UTC.
LocalDateTime LocalTimeOf(int64_t epochMillis, int* utcOffsetSeconds = nullptr);
// "YYYY-MM-DD HH:MM:SS" (and ".mmm" with `millis`) in local time.
std::string LocalTimeText(int64_t epochMillis, bool millis = false);
// The instants (seconds since 1970 UTC) of the local midnight that starts the day "YYYY-MM-DD"
// and of the next one; false for a text that is no day.
bool LocalDayBounds(const std::string& day, int64_t& from, int64_t& to);

// The IANA name of the station's time zone ("Europe/Berlin") from TZ or the system's setting;
// "" when it cannot be told.
std::string StationZoneName();

}  // namespace zerin
