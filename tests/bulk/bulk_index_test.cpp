// The min/max index beside a bulk file: block summaries against reading by reading, the view
// drawn from the index against the view that reads every record (windows of every kind, invalid
// samples, runs over 65 535 blocks), an index that is stale or damaged being rebuilt, Save
// carrying it along, and `--bulk-view`'s rows.
#include "bulk/bulk_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "bulk/bulk_headless.h"
#include "bulk/bulk_store.h"
#include "bulk/bulk_view.h"
#include "bulk/index_format.h"
#include "bulk/page_checksum.h"
#include "bulk_fixture.h"
#include "storage/csv_reader.h"

namespace zerin {
namespace {

using testing::BulkTest;
using testing::RecordingSink;

// Random readings: each channel mostly on one gain for a while, now and then a reading on
// another gain, folded above 32767, below its offset, or missing (ADC 0 on gain 0xFF), and now
// and then a whole block missing. Channel 22 stays on one gain just above 32767, where the
// conversion folds back inside that one class.
struct MixedReadings {
  explicit MixedReadings(unsigned run) : random(run) {}
  void operator()(uint8_t* b, long long) {
    const bool lost = random() % 40 == 0;
    for (int s = 0; s < 50; ++s) {
      for (int c = 0; c < 24; ++c) {
        const uint32_t odd = random() % 300;
        if (odd == 0) gain[c] = random() % 8;
        uint32_t adc = 200 + random() % 31000;
        uint8_t g = odd == 1 ? random() % 8 : gain[c];
        if (odd == 2) adc = 65535 - random() % 40;
        if (odd == 3) adc = random() % 30;
        if (c == 22) adc = 32768 + random() % 40, g = 2;
        if (odd == 4 || lost) adc = 0, g = kMissingSampleGain;
        uint8_t* p = b + bulkSampleOffset(s, c);
        p[0] = adc & 0xFF;
        p[1] = adc >> 8;
        p[2] = g;
      }
    }
  }
  std::mt19937 random;
  std::array<uint8_t, 24> gain{};
};

TEST(BlockSummaryTest, FastSummaryAndAppendedPiecesMatchReadingByReading) {
  MixedReadings fill(3);
  std::vector<uint8_t> block(kBulkRecordBytes);
  for (int round = 0; round < 300; ++round) {
    fill(block.data(), round);
    if (round % 3 == 0)  // steady channels: one class throughout
      for (int s = 1; s < 50; ++s)
        for (int c = 0; c < 12; ++c) block[bulkSampleOffset(s, c) + 2] = block[3 * c + 2] & 7;
    if (round % 3 == 1)  // channels moving between two gains, or two halves of one gain
      for (int s = 0; s < 50; ++s)
        for (int c = 6; c < 20; ++c) {
          uint8_t* p = block.data() + bulkSampleOffset(s, c);
          if (c % 2) p[1] = static_cast<uint8_t>(s % 3 ? p[1] & 0x7F : p[1] | 0x80);
          p[2] = static_cast<uint8_t>(c % 2 ? 3 : (s / 7) % 2 + 4);
        }
    BlockSummary fast, plain, head, tail;
    SummarizeScans(block.data(), 0, 50, fast);
    SummarizeScansPlain(block.data(), 0, 50, plain);
    ASSERT_EQ(fast, plain) << round;
    const int cut = 1 + round % 49;
    SummarizeScans(block.data(), 0, cut, head);
    SummarizeScans(block.data(), cut, 50 - cut, tail);
    for (int c = 0; c < 24; ++c) {
      head[c].append(tail[c]);
      ASSERT_EQ(head[c], plain[c]) << round << " channel " << c;
    }
    // A node's bytes as the encoding of each channel's summary makes them (at level 0 and
    // above), whatever form the summary has.
    NodeSummary whole;
    SummarizeBlock(block.data(), 0, 50, whole);
    for (int level : {0, 1}) {
      const size_t channel =
          level == 0 ? index_format::kLevel0Channel : index_format::kUpperChannel;
      std::vector<uint8_t> node(index_format::NodeBytes(level)), each(node.size());
      const uint8_t stamp[4] = {1, 2, 3, 4};
      index_format::EncodeNode(level, stamp, whole, node.data());
      std::memcpy(each.data(), stamp, 4);
      for (int c = 0; c < 24; ++c) {
        if (level == 0)
          index_format::EncodeLevel0(each.data() + 4 + channel * c, whole.channel(c));
        else
          index_format::EncodeUpper(each.data() + 4 + channel * c, whole.channel(c));
      }
      ASSERT_EQ(node, each) << round << " level " << level;
    }
    // The same pieces combined in their compact form, made each way there is.
    for (SummaryMethod method :
         {SummaryMethod::Fastest, SummaryMethod::Vector256, SummaryMethod::Scalar}) {
      NodeSummary nodeHead, nodeTail;
      SummarizeBlock(block.data(), 0, cut, nodeHead, method);
      SummarizeBlock(block.data(), cut, 50 - cut, nodeTail, method);
      nodeHead.append(nodeTail);
      for (int c = 0; c < 24; ++c)
        ASSERT_EQ(nodeHead.channel(c), plain[c])
            << round << " channel " << c << " method " << static_cast<int>(method);
    }
  }
}

// The page checksum is the same whether the processor's CRC instruction or the table makes it
// (an index written on one machine is read on another), and any flipped bit changes it.
TEST(BlockSummaryTest, PageChecksumIsTheSameEitherWayAndSeesEveryBit) {
  std::mt19937 random(7);
  std::vector<uint8_t> page(4096 + 13);
  for (uint8_t& b : page) b = static_cast<uint8_t>(random());
  for (size_t bytes : {size_t{0}, size_t{5}, size_t{40}, size_t{4096}, page.size()}) {
    const uint64_t fast = PageChecksum(page.data(), bytes);
    ASSERT_EQ(fast, PageChecksumPlain(page.data(), bytes)) << bytes;
    for (size_t bit = 0; bit < 8 * bytes; bit += 1 + bit / 3) {
      page[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
      EXPECT_NE(PageChecksum(page.data(), bytes), fast) << bytes << " bit " << bit;
      page[bit / 8] ^= static_cast<uint8_t>(1 << bit % 8);
    }
  }
}

class IndexTest : public BulkTest {
 protected:
  void SetUp() override { openMeter(); }

  struct Outcome {
    BulkViewResult result;
    std::vector<RecordingSink::Point> points;
    std::vector<RecordingSink::Envelope> envelope;
    std::array<double, 24> lastAbsPower;
    std::array<TCHRecord, 24> records;
  };
  Outcome run(const BulkWindow& w, bool useIndex, ExtremesMethod method, double lastAbs = -50) {
    BulkView view(rack, acq, session);
    RecordingSink sink;
    view.sink = &sink;
    view.options = options;
    view.options.useIndex = useIndex;
    view.options.method = method;
    acq.lastAbsPower.fill(lastAbs);
    Outcome o;
    o.result = view.DisplayBulkGraph(w);
    o.points = sink.points;
    o.envelope = sink.envelope;
    o.lastAbsPower = acq.lastAbsPower;
    for (int c = 0; c < 24; ++c) o.records[c] = opm().chBuffer[c];
    return o;
  }
  // The view from the index gives what reading every record gives, to the bit.
  void expectSame(const Outcome& o, const Outcome& every) {
    EXPECT_EQ(o.result.drawn, every.result.drawn);
    EXPECT_EQ(o.result.buckets, every.result.buckets);
    EXPECT_EQ(o.result.invalidReadings, every.result.invalidReadings);
    EXPECT_EQ(o.result.fidelityText, every.result.fidelityText);
    EXPECT_EQ(o.result.pointsText, every.result.pointsText);
    ASSERT_EQ(o.points.size(), every.points.size());
    for (size_t i = 0; i < o.points.size(); ++i) {
      ASSERT_EQ(o.points[i].channel, every.points[i].channel) << i;
      ASSERT_EQ(o.points[i].x, every.points[i].x) << i;
      ASSERT_EQ(o.points[i].y, every.points[i].y) << i;
    }
    ASSERT_EQ(o.envelope.size(), every.envelope.size());
    for (size_t i = 0; i < o.envelope.size(); ++i) {
      ASSERT_EQ(o.envelope[i].min, every.envelope[i].min) << i;
      ASSERT_EQ(o.envelope[i].max, every.envelope[i].max) << i;
    }
    EXPECT_EQ(o.lastAbsPower, every.lastAbsPower);
    for (int c = 0; c < 24; ++c) {
      EXPECT_EQ(o.records[c].adcValue, every.records[c].adcValue) << c;
      EXPECT_EQ(o.records[c].gain, every.records[c].gain) << c;
    }
  }

  BulkViewOptions options;
};

TEST_F(IndexTest, ViewsFromTheIndexMatchReadingEveryRecord) {
  const long long blocks = 3000;
  useFile(writeBulkFile("random.bin", blocks, 29.4, MixedReadings(11)), blocks, 29.4);
  opm().calTable[opm().chBuffer[6].waveIndex & 7][6].refPower = -7.25;
  options.envelope = true;
  std::array<bool, 24> all{}, few{};
  all.fill(true);
  few[1] = few[6] = few[17] = few[23] = true;
  // Whole run (buckets of 50 scans and of many blocks), a window inside the run with bucket
  // boundaries inside blocks, a window of one scan per bucket, a window reaching past the end,
  // one that starts after the last record, and more buckets than the panel draws.
  struct Case {
    BulkWindow window;
    long long points;
  };
  const Case cases[] = {
      {WholeRunWindow(session.header), 0},
      {WholeRunWindow(session.header), 7},
      {{0, 3, 17, 0, 11, 5}, 0},
      {{0, 0, 40, 0, 0, 9}, 0},
      {{0, 20, 0, 1, 0, 0}, 0},
      {{2, 0, 0, 0, 1, 0}, 0},
      {{0, 1, 0, 0, 20, 0}, 4000},
  };
  for (const auto& ticked : {all, few}) {
    options.ticked = ticked;
    for (bool relative : {false, true}) {
      options.relative = relative;
      for (const Case& c : cases) {
        options.points = c.points;
        SCOPED_TRACE(::testing::Message() << c.window.startM << ":" << c.window.intM << " points "
                                          << c.points << " relative " << relative);
        const Outcome every = run(c.window, false, ExtremesMethod::EveryReading);
        const Outcome indexed = run(c.window, true, ExtremesMethod::Fastest);
        EXPECT_TRUE(indexed.result.fromIndex);
        expectSame(indexed, every);
        if (c.window == WholeRunWindow(session.header) && c.points == 0) {
          ASSERT_GT(every.result.invalidReadings, 0);
        }
      }
    }
  }
}

// Over 65 535 blocks the header's count wraps; the index counts from the file's size. The load,
// which finds no index, makes the whole run's drawing ready on the way: it (for the whole run)
// and the index (for another window) draw what the records give, invalid, folded and
// gain-changing readings included. A file changed after the load is drawn from its index again.
TEST_F(IndexTest, RunsOverSixtyFiveThousandBlocks) {
  const long long blocks = 65'600;
  const auto a = sampleFor(3, -12), b = sampleFor(3, -31);
  MixedReadings mixed(21);
  const std::string path = writeBulkFile("long.bin", blocks, 643.1, [&](uint8_t* rec, long long k) {
    if (k % 16 < 2) mixed(rec, k);  // (the other blocks repeat the one before)
    for (int s = 0; s < 50; ++s) putSample(rec, s, 3, (k / 700 + s) % 3 ? a : b);
    if (k % 97 == 5) putSample(rec, 0, 3, {0, 0, kMissingSampleGain});
    if (k == 65'590) putSample(rec, 49, 3, {0, 0, kMissingSampleGain});
  });
  const BulkLoadResult loaded = LoadBulkFile(session, path);
  ASSERT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.blocks, blocks);
  BulkIndex index;
  ASSERT_TRUE(index.open(path));  // the load built it
  EXPECT_EQ(index.blocks(), blocks);
  options.ticked.fill(true);
  options.ticked[22] = false;  // (below)
  options.envelope = true;
  for (const BulkWindow& w : {WholeRunWindow(session.header), BulkWindow{10, 40, 0, 0, 2, 30}}) {
    const Outcome every = run(w, false, ExtremesMethod::Fastest);
    const Outcome drawn = run(w, true, ExtremesMethod::Fastest);
    EXPECT_GT(every.result.invalidReadings, 0);
    if (w == WholeRunWindow(session.header)) {
      EXPECT_TRUE(drawn.result.fromOverview);
      EXPECT_EQ(drawn.result.recordsRead, 0);
    } else {
      EXPECT_TRUE(drawn.result.fromIndex);
      // Only the blocks a bucket boundary cuts (and the last) are read.
      EXPECT_LE(drawn.result.recordsRead, drawn.result.buckets + 2);
    }
    expectSame(drawn, every);
  }
  // Channel 22 folds back inside its class in every bucket: the buckets' extremes do not bound
  // its values, and the index (down to the records) draws it.
  options.ticked = {};
  options.ticked[22] = true;
  const BulkWindow whole = WholeRunWindow(session.header);
  Outcome every = run(whole, false, ExtremesMethod::Fastest);
  Outcome drawn = run(whole, true, ExtremesMethod::Fastest);
  EXPECT_FALSE(drawn.result.fromOverview);
  expectSame(drawn, every);
  // A file changed after the load.
  options.ticked.fill(true);
  options.ticked[22] = false;
  timespec later[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, path.c_str(), later, 0);
  every = run(whole, false, ExtremesMethod::Fastest);
  drawn = run(whole, true, ExtremesMethod::Fastest);
  EXPECT_FALSE(drawn.result.fromOverview);
  EXPECT_TRUE(drawn.result.fromIndex);
  expectSame(drawn, every);
}

// Any index that does not describe the bulk file as it is now, or that is damaged, is rebuilt;
// the view comes out as reading every record gives it.
TEST_F(IndexTest, StaleOrDamagedIndexesAreRebuilt) {
  const std::string path = writeBulkFile("run.bin", 400, 4.0, MixedReadings(5));
  const std::string other = writeBulkFile("other.bin", 400, 4.0, MixedReadings(6));
  useFile(path, 400, 4.0);
  options.ticked.fill(true);
  const BulkWindow whole = WholeRunWindow(session.header);
  const Outcome every = run(whole, false, ExtremesMethod::EveryReading);
  ASSERT_TRUE(BuildBulkIndex(path).written);
  ASSERT_TRUE(BuildBulkIndex(other).written);
  const std::string idx = BulkIndexPath(path);
  const std::string good = readText(idx);
  index_format::Layout layout;
  ASSERT_TRUE(layout.make(400));
  ASSERT_EQ(good.size(), layout.total);
  auto write = [&](const std::string& bytes) {
    std::ofstream(idx, std::ios::binary | std::ios::trunc) << bytes;
  };
  auto flip = [&](size_t at) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x10);
    return s;
  };
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"missing", [&] { std::filesystem::remove(idx); }},
      {"empty", [&] { write(""); }},
      {"cut short", [&] { write(good.substr(0, good.size() - 4096)); }},
      {"header byte", [&] { write(flip(20)); }},
      {"page table", [&] { write(flip(layout.tableAt + 9)); }},
      {"level 0 page", [&] { write(flip(layout.bodyAt + 1000)); }},
      {"top level", [&] { write(flip(layout.bodyAt + layout.sections.back() + 10)); }},
      {"another file's index", [&] { write(readText(BulkIndexPath(other))); }},
      {"older than the file",
       [&] {
         write(good);
         timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
         ::utimensat(AT_FDCWD, idx.c_str(), times, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    const Outcome o = run(whole, true, ExtremesMethod::Fastest);
    EXPECT_TRUE(o.result.fromIndex);
    expectSame(o, every);
    BulkIndex index;
    EXPECT_TRUE(index.open(path));  // rebuilt
  }
  // Every single byte changed in the header and the page table is refused on opening (the
  // rest of the header's page is padding).
  uint64_t fingerprint = 0, size = 0;
  ASSERT_TRUE(BulkFingerprint(path, fingerprint, size));
  const std::string bytes = readText(BulkIndexPath(path));
  for (size_t at = 0; at < bytes.size(); at += at < 64 || at >= layout.tableAt ? 1 : 4096) {
    std::string s = bytes;
    s[at] = static_cast<char>(s[at] ^ 0x01);
    BulkIndex index;
    const bool opened =
        index.openBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size(), size, fingerprint);
    EXPECT_EQ(opened, at >= 64 && at < layout.tableAt) << at;
  }
  // A bulk file changed after its index: a different fingerprint.
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(kBulkRecordBytes + 7);
    f.put('\x5A');
  }
  BulkIndex index;
  EXPECT_FALSE(index.open(path));
}

TEST_F(IndexTest, SaveCarriesTheIndexAndCaptureAndLoadMakeIt) {
  const std::string path = writeBulkFile("run.bin", 50, 0.5, MixedReadings(9));
  ASSERT_TRUE(LoadBulkFile(session, path).loaded);
  EXPECT_TRUE(std::filesystem::exists(BulkIndexPath(path)));
  const std::string saved = dir + "/saved.bin";
  ASSERT_TRUE(SaveBulkFile(session, saved).saved);
  BulkIndex index;
  EXPECT_TRUE(index.open(saved));
  EXPECT_EQ(readText(BulkIndexPath(saved)), readText(BulkIndexPath(path)));

  // A capture leaves its index beside the file.
  HeadlessCaptureOptions capture;
  capture.file = dir + "/captured.bin";
  int passes = 0;
  capture.stopRequested = [&] { return ++passes == 3; };
  ASSERT_TRUE(RunHeadlessCapture(rack, capture).captured);
  EXPECT_TRUE(index.open(capture.file));
  EXPECT_EQ(index.blocks(), 3);
}

// Implausible stamps are refused by the load whether or not the file has an index, and no
// index is written for such a file.
TEST_F(IndexTest, ALoadStillRefusesImplausibleStamps) {
  const std::string path = writeBulkFile("bad.bin", 30, 0.3, MixedReadings(1));
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(17 * kBulkRecordBytes + kStampAt + 1));
    f.put(static_cast<char>(61));
  }
  const BulkLoadResult r = LoadBulkFile(session, path);
  EXPECT_FALSE(r.loaded);
  EXPECT_NE(r.error.find("record 17 holds no time stamp"), std::string::npos) << r.error;
  EXPECT_FALSE(std::filesystem::exists(BulkIndexPath(path)));
}

// The view's CSV file, read by the plain reader.
std::vector<std::vector<std::string>> readCsv(const std::string& path) {
  const testing::CsvTable table = testing::readCsvFile(path);
  EXPECT_TRUE(table.wellFormed) << path;
  return table.rows;
}

TEST_F(IndexTest, HeadlessViewWritesEachBucketsRangeAndMidpoint) {
  const std::string path = writeBulkFile("run.bin", 600, 6.0, MixedReadings(4));
  HeadlessViewOptions o;
  o.bulkFile = path;
  o.csvFile = dir + "/view.csv";
  o.start = "0:1:0";
  o.interval = "0:3:0";
  o.points = 200;
  o.channels = {0, 7, 23};
  std::string error;
  const HeadlessViewResult r = RunHeadlessView(rack, acq, o, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_TRUE(r.view.fromIndex);
  EXPECT_GT(r.view.buckets, 150);
  EXPECT_LT(r.view.buckets, 250);
  EXPECT_EQ(r.rows, r.view.buckets);
  const auto rows = readCsv(o.csvFile);
  ASSERT_EQ(rows.size(), static_cast<size_t>(r.rows + 1));
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Time", "CH1 min", "CH1 max", "CH1", "CH8 min",
                                               "CH8 max", "CH8", "CH24 min", "CH24 max", "CH24"}));
  double lastTime = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 10u);
    const double t = std::stod(rows[i][0]);
    if (i == 1) {
      EXPECT_NEAR(t, 60, 1e-6);
    } else {
      EXPECT_GT(t, lastTime);
    }
    lastTime = t;
    for (int k = 0; k < 3; ++k) {
      const double mn = std::stod(rows[i][1 + 3 * k]), mx = std::stod(rows[i][2 + 3 * k]);
      const double mid = std::stod(rows[i][3 + 3 * k]);
      EXPECT_LE(mn, mx);
      EXPECT_NEAR(mid, (mn + mx) / 2, 1e-6 * std::max(1.0, std::fabs(mid)));
    }
  }
  // The same window through the panel's operation gives the same fidelity.
  useFile(path, 600, 6.0);
  BulkView view(rack, acq, session);
  view.options.ticked[0] = view.options.ticked[7] = view.options.ticked[23] = true;
  view.options.points = 200;
  EXPECT_EQ(view.DisplayBulkGraph({0, 1, 0, 0, 3, 0}).fidelityText, r.view.fidelityText);
}

}  // namespace
}  // namespace zerin
