// The records' line form and the spool, without a server.
#include "store/spool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "store/rejected_records.h"
#include "store/store_records.h"

namespace zerin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

StoreSample sampleOf(int64_t n) {
  StoreSample s;
  s.run = "5b1c6e1e-0000-4000-8000-000000000001";
  s.number = n;
  s.takenAt = "2026-12-12 10:00:00.125";
  s.temperature = 23.25 + n;
  s.values = {-12.3456789012345, 0.1 * static_cast<double>(n), kNaN};
  s.standIn = {0, 0, 1};
  return s;
}

bool sameNumbers(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) != std::isnan(b[i])) return false;
    if (!std::isnan(a[i]) && a[i] != b[i]) return false;
  }
  return true;
}

TEST(StoreRecords, EveryKindReadsBackAsWritten) {
  StoreRunStart run;
  run.run = "r1";
  run.station = "bench\t7\\lab\nnorth";  // texts may hold what separates fields and lines
  run.startedAt = "2026-12-12 10:00:00.000";
  run.mode = "timed";
  run.periodMs = 250;
  run.relative = true;
  run.comment = "";
  run.programVersion = "0.1.0.0";
  run.measuredSlots = {0, 5, 383};
  run.meters = {{0, "Elmar A", "FT0001", 420, "17", 1550, -1},
                {15, "Gorsk", "", 1260, "3", 1310, 7}};
  StoreSample extremes = sampleOf(3);
  extremes.values = {std::numeric_limits<double>::max(),
                     -std::numeric_limits<double>::min(),
                     0.0,
                     -0.0,
                     1e-300,
                     kNaN};
  extremes.standIn = {0, 1, 0, 0, 1, 1};
  const StoreRecord records[] = {
      run,
      StoreReferences{"r1", 2, "2026-12-12 10:00:01.000", {-3.5, kNaN}},
      sampleOf(0),
      extremes,
      StoreSample{"r1", 9, "t", kNaN, {}, {}},
      StoreEvent{"r1", 0, "2026-12-12 10:00:02.000", "meter", "meter 1 lost\r\n(FT0002)"},
      StoreRunEnd{"r1", "2026-12-12 10:05:00.000", "test length"},
      StoreBulkRun{"b1", "s", "t", 12.5, 1000.0 / 3, 300, "99.100 %", "/data/x.bin", "v"},
  };
  for (const StoreRecord& r : records) {
    const std::string line = encodeRecord(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    StoreRecord back;
    ASSERT_TRUE(decodeRecord(line, back)) << line;
    ASSERT_EQ(back.index(), r.index());
    // Equal once more written: every field took part.
    EXPECT_EQ(encodeRecord(back), line);
    // A line cut anywhere is never taken for a whole record.
    for (size_t cut = 0; cut < line.size(); ++cut)
      EXPECT_FALSE(decodeRecord(line.substr(0, cut), back)) << line.substr(0, cut);
  }
  StoreRecord back;
  ASSERT_TRUE(decodeRecord(encodeRecord(extremes), back));
  EXPECT_TRUE(sameNumbers(std::get<StoreSample>(back).values, extremes.values));
  EXPECT_TRUE(std::signbit(std::get<StoreSample>(back).values[3]));
  ASSERT_TRUE(decodeRecord(encodeRecord(run), back));
  EXPECT_EQ(std::get<StoreRunStart>(back).station, run.station);
  EXPECT_EQ(std::get<StoreRunStart>(back).meters[1].gain, 7);
}

class SpoolTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.filePath("store.spool").toStdString(); }
  void append(Spool& spool, int64_t from, int64_t to) {
    std::vector<StoreRecord> records;
    for (int64_t n = from; n < to; ++n) records.push_back(sampleOf(n));
    std::string error;
    ASSERT_TRUE(spool.append(records, error)) << error;
  }
  // Forwards everything from the front in chunks of `chunk`, as the worker does.
  std::vector<int64_t> drain(Spool& spool, size_t chunk) {
    std::vector<int64_t> numbers;
    while (!spool.empty()) {
      Spool::Chunk c = spool.front(chunk);
      for (const StoreRecord& r : c.records) numbers.push_back(std::get<StoreSample>(r).number);
      spool.consumed(c);
    }
    return numbers;
  }
  QTemporaryDir dir_;
};

TEST_F(SpoolTest, ForwardsInOrderAndResumesAfterARestart) {
  {
    Spool spool(path());
    EXPECT_TRUE(spool.empty());
    append(spool, 0, 10);
    append(spool, 10, 25);
    EXPECT_EQ(spool.waitingSamples(), 25);
    Spool::Chunk first = spool.front(7);
    ASSERT_EQ(first.records.size(), 7u);
    spool.consumed(first);
    EXPECT_EQ(spool.waitingSamples(), 18);
  }
  // The program ends; the next one finds what was not forwarded, and only that.
  Spool again(path());
  EXPECT_EQ(again.waitingSamples(), 18);
  append(again, 25, 30);
  std::vector<int64_t> expected;
  for (int64_t n = 7; n < 30; ++n) expected.push_back(n);
  EXPECT_EQ(drain(again, 4), expected);
  // All forwarded: nothing is left behind on the disk.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path() + ".pos")));
  EXPECT_EQ(Spool(path()).waitingSamples(), 0);
}

TEST_F(SpoolTest, ALineLeftHalfWrittenIsCutOff) {
  {
    Spool spool(path());
    append(spool, 0, 3);
  }
  {
    std::ofstream torn(path(), std::ios::app);
    torn << encodeRecord(sampleOf(3)).substr(0, 20);
  }
  Spool spool(path());
  EXPECT_EQ(spool.waitingSamples(), 3);
  append(spool, 4, 6);  // starts on a line of its own
  EXPECT_EQ(drain(spool, 100), (std::vector<int64_t>{0, 1, 2, 4, 5}));
}

// A spool cut by a crash or a full disk, or garbled: every whole record before the damage (and
// after a garbled line) is still replayed, by the spool and by the reader of refused records.
TEST_F(SpoolTest, EveryWholeRecordAroundTheDamageIsReplayed) {
  std::string before, after;
  for (int64_t n = 0; n < 4; ++n) before += encodeRecord(sampleOf(n)) + '\n';
  for (int64_t n = 5; n < 7; ++n) after += encodeRecord(sampleOf(n)) + '\n';
  const std::string next = encodeRecord(sampleOf(4));
  struct Damage {
    std::string name, bytes;
    std::vector<int64_t> replayed;
  };
  std::vector<Damage> damages;
  const std::vector<int64_t> first = {0, 1, 2, 3};
  // Cut anywhere in the next record, its line end included.
  for (size_t cut = 0; cut <= next.size(); ++cut)
    damages.push_back({"cut at " + std::to_string(cut), before + next.substr(0, cut), first});
  damages.push_back({"zeros", before + std::string(512, '\0'), first});
  damages.push_back(
      {"zeros then records", before + std::string(64, '\0') + '\n' + after, {0, 1, 2, 3, 5, 6}});
  damages.push_back({"garbled line", before + "S\t\xff\x01garbage\n" + after, {0, 1, 2, 3, 5, 6}});
  damages.push_back({"half a line run into the next",
                     before + next.substr(0, next.size() / 2) + after,
                     {0, 1, 2, 3, 6}});
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    QFile::remove(QString::fromStdString(path()));
    QFile::remove(QString::fromStdString(path() + ".pos"));
    {
      std::ofstream out(path(), std::ios::binary);
      out << d.bytes;
    }
    Spool spool(path());
    EXPECT_EQ(drain(spool, 3), d.replayed);
    std::vector<int64_t> read;
    for (const StoreRecord& r : ParseRejected(d.bytes).records)
      read.push_back(std::get<StoreSample>(r).number);
    EXPECT_EQ(read, d.replayed);
  }
}

}  // namespace
}  // namespace zerin
