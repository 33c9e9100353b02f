// The writer against a real server: a sample stored through either COPY form holds what the
// server itself reads from the sample's text (time, run, every value to the bit), and a batch
// that repeats samples already stored keeps each once.
#include "store/pg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pg_fixture.h"
#include "store/sample_rows.h"
#include "store/schema.h"

namespace zerin::test {
namespace {

constexpr const char* kRun = "5B1C6E1E-0000-4000-8000-00000000000a";

class PgWriterTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(conn_.open(conninfo())) << conn_.error();
    std::string error;
    ASSERT_TRUE(MigrateSchema(conn_, error)) << error;
    ASSERT_TRUE(writer_.prepare()) << writer_.error();
    StoreRunStart run;
    run.run = kRun;
    run.station = "station-7";
    run.startedAt = "2026-12-12 10:00:00.000";
    run.mode = "continuous";
    run.programVersion = "0.1.0.0";
    ASSERT_TRUE(writer_.write({run})) << writer_.error();
  }
  static StoreSample sample(int64_t n, const std::string& at, std::vector<double> values = {}) {
    StoreSample s;
    s.run = kRun;
    s.number = n;
    s.takenAt = at;
    s.temperature = 21.5 - static_cast<double>(n);
    s.standIn.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); i += 3) s.standIn[i] = 1;
    s.values = std::move(values);
    return s;
  }
  // The number the server gives back, read exactly (it writes the shortest exact form).
  double number(const std::string& sql) {
    const std::string text = scalar(sql);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    EXPECT_EQ(*end, '\0') << sql << " gave " << text;
    return v;
  }

  PgConnection conn_;
  PgWriter writer_{conn_};
};

bool sameBits(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each time goes in its own batch, so that those only the text form takes do not carry the
// others into it.
TEST_F(PgWriterTest, TimesAreWhatTheServerReadsFromTheirText) {
  const struct {
    const char* at;
    bool binary;
  } cases[] = {
      {"2026-12-12 10:00:00.000", true},     // what a run writes
      {"2000-01-01 00:00:00", true},         // the server's epoch, no fraction
      {"1999-12-31 23:59:59.999", true},     // just before it
      {"2024-02-29 12:34:56.5", true},       // a leap day, one digit of fraction
      {"2100-02-28 23:59:59.123456", true},  // a century that is no leap year, six digits
      {"2000-02-29 06:07:08.09", true},      // a fourth century that is one
      {"1970-01-01 00:00:00.000001", true},
      {"0001-01-01 00:00:00", true},
      {"9999-12-31 23:59:59.999999", true},
      // The server's own readings of what this program does not write.
      {"2026-12-31 23:59:60.000", false},      // a leap second, rolled over
      {"2026-12-12 10:00:00.1234567", false},  // seven digits, rounded
      {"2026-12-12T10:00:00", false},
  };
  int64_t n = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(BinaryEncodable(sample(n, c.at)), c.binary) << c.at;
    ASSERT_TRUE(writer_.write({sample(n, c.at)})) << c.at << ": " << writer_.error();
    // A time without its offset is the station's local time, for the server as for the writer.
    EXPECT_EQ(scalar("SELECT taken_at = '" + std::string(c.at) +
                     "'::timestamptz FROM samples WHERE sample_no = " + std::to_string(n)),
              "t")
        << c.at;
    ++n;
  }
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || count(DISTINCT run) FROM samples"),
            std::to_string(n) + " 1");
  // A day that does not exist is refused as the server refuses its text, never moved to
  // another day.
  for (const char* at : {"2100-02-29 00:00:00.000", "2026-04-31 10:00:00.000"}) {
    EXPECT_FALSE(writer_.write({sample(n, at)})) << at;
    EXPECT_TRUE(writer_.rejectedData()) << at << ": " << writer_.error();
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM samples"), std::to_string(n));
}

TEST_F(PgWriterTest, ValuesAndStandInsComeBackBitForBitInBothForms) {
  using L = std::numeric_limits<double>;
  const std::vector<double> values = {-12.3456789012345,
                                      0.1,
                                      1.0 / 3,
                                      -0.0,
                                      0.0,
                                      L::denorm_min(),
                                      -L::max(),
                                      1e300,
                                      L::quiet_NaN(),
                                      L::infinity(),
                                      -L::infinity(),
                                      -65.53599999999999};
  // One batch in the binary form, one that the text form takes (its second sample's time).
  ASSERT_TRUE(writer_.write(
      {sample(0, "2026-12-12 10:00:00.000", values), sample(1, "2026-12-12 10:00:00.250", {})}))
      << writer_.error();
  ASSERT_TRUE(writer_.write(
      {sample(2, "2026-12-12 10:00:00.500", values), sample(3, "2026-12-12 10:00:00.750 ", {})}))
      << writer_.error();
  for (int no : {0, 2}) {
    const std::string row = " FROM samples WHERE sample_no = " + std::to_string(no);
    EXPECT_EQ(number("SELECT temperature" + row), 21.5 - no);
    EXPECT_EQ(scalar("SELECT array_length(readings, 1)" + row), std::to_string(values.size()));
    for (size_t k = 0; k < values.size(); ++k) {
      const double got = number("SELECT readings[" + std::to_string(k + 1) + "]" + row);
      EXPECT_TRUE(sameBits(got, values[k])) << no << " [" << k << "] " << got;
    }
    EXPECT_EQ(scalar("SELECT stand_in::text" + row), "{t,f,f,t,f,f,t,f,f,t,f,f}");
  }
  // A sample of no slots has empty lists.
  EXPECT_EQ(scalar("SELECT string_agg(readings::text || stand_in::text, ' ') FROM samples "
                   "WHERE sample_no IN (1, 3)"),
            "{}{} {}{}");
}

// A spool forwarded again after a crash sends samples the store holds already, among new ones.
TEST_F(PgWriterTest, ABatchRepeatingStoredSamplesKeepsEachOnceAndTheFirstValues) {
  auto batch = [&](int from, int to, double value) {
    std::vector<StoreRecord> records;
    for (int n = from; n < to; ++n)
      records.push_back(sample(n, "2026-12-12 10:00:00.000", {value, value}));
    return records;
  };
  ASSERT_TRUE(writer_.write(batch(0, 10, -1))) << writer_.error();
  std::vector<StoreRecord> again = batch(5, 15, -2);
  StoreEvent event;
  event.run = kRun;
  event.at = "2026-12-12 10:00:01.000";
  event.kind = "meter";
  event.text = "between the samples";
  again.insert(again.begin() + 3, event);
  ASSERT_TRUE(writer_.write(again)) << writer_.error();
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || count(DISTINCT sample_no) || ' ' || "
                   "sum(readings[2]) FROM samples"),
            "15 15 -20");
  EXPECT_EQ(scalar("SELECT count(*) FROM events"), "1");
}

}  // namespace
}  // namespace zerin::test
