// What a station's texts, times and connection strings become on their way to the store, without
// a server: bad UTF-8 replaced and nothing else changed, times with their offset from UTC read
// as instants, and no password in anything a connection string's trouble prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "store/pg.h"
#include "store/sample_rows.h"
#include "store/store_text.h"
#include "store/store_time.h"

namespace zerin {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// The local time of an instant with its offset from UTC, as a station writes it.
std::string zoned(int64_t ms) {
  int offset = 0;
  const LocalDateTime t = LocalTimeOf(ms, &offset);
  return StoreTimeText(t, offset);
}

TEST(StoreText, BadBytesAreReplacedOneForOneAndValidTextIsKept) {
  const struct {
    std::string in, out;
    int replaced;
  } cases[] = {
      {"plain ASCII", "plain ASCII", 0},
      {"\xC2\xB5W 1550 nm \xE2\x80\x94 Pr\xC3\xBC"
       "fung \xE2\x9C\x93 \xF0\x9F\x94\xA6",
       "\xC2\xB5W 1550 nm \xE2\x80\x94 Pr\xC3\xBC"
       "fung \xE2\x9C\x93 \xF0\x9F\x94\xA6",
       0},
      {"caf\xE9", "caf" + kFffd, 1},                           // a LATIN1 byte
      {"\xFF\xFE", kFffd + kFffd, 2},                          // never in UTF-8
      {"\xC0\xAF", kFffd + kFffd, 2},                          // an overlong "/"
      {"\xED\xA0\x80", kFffd + kFffd + kFffd, 3},              // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, 4},  // beyond U+10FFFF
      {"ab\xE2\x82", "ab" + kFffd + kFffd, 2},                 // cut short at the end
      {"\xE2\x82"
       "c",
       kFffd + kFffd + "c", 2},  // cut short before a character
      {std::string("a\0b", 3), std::string("a\0b", 3), 0},
  };
  for (const auto& c : cases) {
    int replaced = 0;
    EXPECT_EQ(ValidUtf8(c.in, replaced), c.out) << c.in;
    EXPECT_EQ(replaced, c.replaced) << c.in;
    // What comes out is valid: a second pass changes nothing.
    int again = 0;
    EXPECT_EQ(ValidUtf8(c.out, again), c.out);
    EXPECT_EQ(again, 0);
  }
}

TEST(StoreText, ADatabaseOfAnotherEncodingGetsWhatItCanHold) {
  const std::string text =
      "\xC2\xB5W \xE2\x80\x94 Pr\xC3\xBC"
      "f\xE9";
  EXPECT_EQ(TextForDatabase(text, "UTF8"),
            "\xC2\xB5W \xE2\x80\x94 Pr\xC3\xBC"
            "f" +
                kFffd);
  EXPECT_EQ(TextForDatabase(text, "LATIN1"),
            "\xC2\xB5W ? Pr\xC3\xBC"
            "f?");
  EXPECT_EQ(TextForDatabase(text, "WIN1250"), "?W ? Pr?f?");
}

TEST(StoreTime, ZonesAreReadAndTextsWithoutOneTakeTheStationsOffset) {
  const struct {
    const char* text;
    bool ok;
    const char* wall;
    bool zone;
    int offset;
  } cases[] = {
      {"2026-10-25 02:30:00.000+02:00", true, "2026-10-25 02:30:00.000", true, 7200},
      {"2026-10-25 02:30:00.000+01:00", true, "2026-10-25 02:30:00.000", true, 3600},
      {"2026-10-25 02:30:00-0330", true, "2026-10-25 02:30:00", true, -12600},
      {"2026-10-25 02:30:00.5Z", true, "2026-10-25 02:30:00.5", true, 0},
      {"2026-10-25 02:30:00+05", true, "2026-10-25 02:30:00", true, 18000},
      {"2026-10-25 02:30:00", true, "2026-10-25 02:30:00", false, 0},
      {"2026-10-25 02:30:00.", false, "", false, 0},
      {"2026-10-25 02:30:00+2", false, "", false, 0},
      {"2026-10-25 02:30:00 CET", false, "", false, 0},
      {"17 o'clock", false, "", false, 0},
  };
  for (const auto& c : cases) {
    std::string wall;
    bool zone = false;
    int offset = 0;
    ASSERT_EQ(SplitZone(c.text, wall, zone, offset), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(wall, c.wall) << c.text;
    EXPECT_EQ(zone, c.zone) << c.text;
    EXPECT_EQ(offset, c.offset) << c.text;
  }
  // The same wall-clock time with two offsets: two instants an hour apart.
  int64_t summer = 0, winter = 0;
  ASSERT_TRUE(TimestampMicros("2026-10-25 02:30:00.000+02:00", summer));
  ASSERT_TRUE(TimestampMicros("2026-10-25 02:30:00.000+01:00", winter));
  EXPECT_EQ(winter - summer, int64_t{3600} * 1000000);
  int64_t utc = 0;
  ASSERT_TRUE(TimestampMicros("2026-10-25 00:30:00Z", utc));
  EXPECT_EQ(utc, summer);
}

// Runs `f` with the time zone `tz`, then puts the zone back.
template <class F>
void inZone(const char* tz, F f) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", tz, 1);
  tzset();
  f();
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(StoreTime, LocalTimesAcrossTheAutumnClockChangeStayApart) {
  inZone("Europe/Berlin", [] {
    EXPECT_EQ(StationZoneName(), "Europe/Berlin");
    // 00:00 UTC on the day the clocks go back, then every 30 minutes: the local hour from
    // 02:00 comes twice, once with +02:00 and once with +01:00.
    const int64_t start = 1792886400000;  // 2026-10-25 00:00:00 UTC
    const char* expected[] = {"2026-10-25 02:00:00.000+02:00", "2026-10-25 02:30:00.000+02:00",
                              "2026-10-25 02:00:00.000+01:00", "2026-10-25 02:30:00.000+01:00",
                              "2026-10-25 03:00:00.000+01:00"};
    for (int i = 0; i < 5; ++i) {
      const int64_t ms = start + int64_t{i} * 1800000;
      const std::string text = zoned(ms);
      EXPECT_EQ(text, expected[i]);
      int64_t micros = 0;
      ASSERT_TRUE(TimestampMicros(text, micros));
      EXPECT_EQ(micros / 1000 + int64_t{946684800} * 1000, ms) << text;
      EXPECT_EQ(LocalTimeText(ms, true), text.substr(0, 23));
    }
    // A time without an offset (an older station's) is the station's local time.
    EXPECT_EQ(WithZone("2026-07-01 12:00:00.000"), "2026-07-01 12:00:00.000+02:00");
    EXPECT_EQ(WithZone("2026-12-01 12:00:00.000 "), "2026-12-01 12:00:00.000+01:00");
    EXPECT_EQ(WithZone("2026-12-01 12:00:00.000+05:00"), "2026-12-01 12:00:00.000+05:00");
    EXPECT_EQ(WithZone("not a time"), "not a time");
    int64_t from = 0, to = 0;
    ASSERT_TRUE(LocalDayBounds("2026-10-25", from, to));
    EXPECT_EQ(to - from, 25 * 3600);  // the day the clocks go back has 25 hours
    EXPECT_EQ(from, 1792879200);      // 2026-10-24 22:00 UTC
  });
}

TEST(StoreConnection, NoMessageAboutAConnectionStringQuotesItsPassword) {
  const std::string secret = "Secr3tPw";
  const std::string strings[] = {
      "host=db.lab password=Secr3tPw dbname",                    // a keyword without "="
      "host=db.lab password='Secr3tPw dbname=fleet",             // a quote never closed
      "host=db.lab dbname=fleet password=Secr3tPw flavour=ab",   // no such keyword
      "password=Secr3tPw",                                       // fine, for comparison
      "postgresql://zerin:Secr3tPw@db.lab:port/fleet",           // a port that is no number
      "postgresql://zerin:Secr3tPw@db.lab/fleet?sslmode=bogus",  // a value it refuses
      "postgresql://zerin:Secr3tPw@[db.lab/fleet",               // a host never closed
      "Secr3tPw",                                                // a password alone
  };
  for (const std::string& s : strings) {
    std::string error;
    ValidConnectionString(s, error);
    EXPECT_EQ(error.find(secret), std::string::npos) << s << " -> " << error;
    EXPECT_EQ(ConnectionWithoutPassword(s).find(secret), std::string::npos)
        << s << " -> " << ConnectionWithoutPassword(s);
    PgConnection conn;
    EXPECT_FALSE(conn.open(s, 1));
    EXPECT_EQ(conn.error().find(secret), std::string::npos) << s << " -> " << conn.error();
  }
  // A keyword's name is still said, so that the operator sees what to mend.
  std::string error;
  EXPECT_FALSE(ValidConnectionString("host=db.lab dbname", error));
  EXPECT_NE(error.find("\"dbname\""), std::string::npos) << error;
  EXPECT_EQ(ConnectionWithoutPassword("host=db.lab password=Secr3tPw dbname"), "host=db.lab");
  EXPECT_EQ(WithoutSecret("failed for Secr3tPw", "password=Secr3tPw"), "failed for ********");
}

}  // namespace
}  // namespace zerin
