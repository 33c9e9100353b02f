// Bulk sampling of the simulated meter, drained the way the host's GetBulk does it.
#include <gtest/gtest.h>

#include <cmath>

#include "host_side.h"

namespace zerin::sim::test {
namespace {

constexpr double kStartDbm = -60.0;
constexpr double kDriftDbPerSecond = 10.0;

// Channel 0 drifts, so each scan's reading tells when it was taken; the meter has 20 channels.
MeterConfig driftingMeter() {
  MeterConfig config;
  config.channels = 20;
  config.channelSignals[0] = {SignalKind::Drift, kStartDbm};
  config.channelSignals[0].driftDbPerSecond = kDriftDbPerSecond;
  return config;
}

struct BulkRun {
  Bench b{driftingMeter()};
  uint64_t createdUs = b.clock.monotonicMicros();
  HostChannel ch0 = loadChannel(b, 0);
  uint64_t startUs = 0;
  double rate = 0;

  // SetSamplingSpeed: three one-byte writes.
  void setSpeed(uint8_t code) {
    b.send({0x48, 0x0A, code});
    startUs = b.clock.monotonicMicros();
    rate = b.meter.config().bulkRate[code];
  }

  // GetBulk: purge, 0x02, up to 100 polls of 1 ms for 3600 bytes, one read with a 200 ms
  // time-out.
  Bytes getBulk() {
    b.meter.purgeCommands();
    b.meter.purgeReplies();
    b.send({0x02});
    for (int polls = 0; polls < 100 && b.meter.available() < 3600; ++polls)
      b.clock.sleepMicros(1000);
    Bytes block(3600);
    size_t got = 0;
    const uint64_t end = b.clock.monotonicMicros() + 200'000;
    for (;;) {
      got += b.meter.read(block.data() + got, block.size() - got);
      if (got == block.size() || b.clock.monotonicMicros() >= end) break;
      b.clock.sleepMicros(1000);
    }
    block.resize(got);
    return block;
  }

  // Scan number k of the run holds channel 0 as it was at start + (k + 1) / rate.
  void expectScan(const Bytes& block, size_t s, uint64_t k) {
    const uint64_t at = startUs + uint64_t(std::llround((k + 1) * 1e6 / rate));
    const double expected = kStartDbm + kDriftDbPerSecond * double(at - createdUs) / 1e6;
    const HostPower p = hostPower(true, ch0, adcAt(block, 72 * s), block[72 * s + 2]);
    ASSERT_NEAR(p.power, expected, p.step / 2 + 1e-6) << "scan " << k;
  }
};

// At every speed code's own rate, a host that fetches blocks one after the other gets every
// block complete and every scan once, in order: first the scans buffered during the host's
// one-second settling wait, then scans as they are taken.
TEST(SimBulk, HostLoopGetsCompleteGapFreeBlocks) {
  for (uint8_t code = 1; code <= 9; ++code) {
    SCOPED_TRACE(testing::Message() << "speed code " << int(code));
    BulkRun run;
    run.setSpeed(code);
    run.b.clock.advanceMillis(1000);
    const int blocks = int(run.rate / 50) + 8;
    uint64_t k = 0;
    for (int i = 0; i < blocks; ++i) {
      const Bytes block = run.getBulk();
      ASSERT_EQ(block.size(), 3600u) << "block " << i;
      for (size_t s = 0; s < 50; ++s, ++k) {
        run.expectScan(block, s, k);
        for (size_t at = 72 * s + 3 * 20; at < 72 * (s + 1); ++at)
          ASSERT_EQ(block[at], 0) << "channels beyond the meter's count";
      }
      run.b.clock.advanceMillis(2);  // the host stamps and stores the block
    }
    EXPECT_EQ(run.b.meter.bulkLost(), 0u);
  }
}

// A full buffer keeps the newest scans, whether the meter catches up in one go or bit by bit.
TEST(SimBulk, OverflowKeepsTheNewestScans) {
  BulkRun once, steps;
  for (BulkRun* run : {&once, &steps}) run->setSpeed(9);  // 2500 scans/s
  for (int i = 0; i < 10; ++i) {
    steps.b.clock.advanceMillis(1000);
    steps.b.meter.available();
  }
  once.b.clock.advanceMillis(10'000);
  const uint64_t taken = 25'000;
  for (BulkRun* run : {&once, &steps}) {
    EXPECT_EQ(run->b.meter.bulkBuffered(), 8192u);
    EXPECT_EQ(run->b.meter.bulkLost(), taken - 8192);
    const Bytes block = run->getBulk();
    ASSERT_EQ(block.size(), 3600u);
    run->expectScan(block, 0, taken - 8192);
    run->expectScan(block, 49, taken - 8192 + 49);
  }
}

// A receive purge drops only what reached the host: the meter knows nothing of it, so the
// block in progress goes on and its later scans still come.
TEST(SimBulk, PurgeDropsOnlyWhatReachedTheHost) {
  BulkRun run;
  run.setSpeed(1);  // 200 scans/s, nothing buffered yet
  run.b.send({0x02});
  run.b.clock.advanceMillis(100);  // scans 0..19 sent
  run.b.meter.purgeReplies();
  EXPECT_EQ(run.b.meter.available(), 0u);
  run.b.clock.advanceMillis(200);  // scans 20..49 of the block, then 50..59 to the buffer
  Bytes rest(30 * 72);
  ASSERT_EQ(run.b.meter.read(rest.data(), rest.size()), rest.size());
  run.expectScan(rest, 0, 20);
  run.expectScan(rest, 29, 49);
  EXPECT_EQ(run.b.meter.available(), 0u);
  EXPECT_EQ(run.b.meter.bulkBuffered(), 10u);
}

// Speed code 0 ends sampling and the block in progress.
TEST(SimBulk, SpeedZeroStops) {
  BulkRun run;
  run.setSpeed(4);
  run.b.clock.advanceMillis(50);  // 25 scans
  run.b.send({0x48, 0x0A, 0x00});
  run.b.clock.advanceMillis(1000);
  EXPECT_EQ(run.b.meter.bulkBuffered(), 25u);
  EXPECT_EQ(run.getBulk().size(), 25u * 72);
  EXPECT_TRUE(run.getBulk().empty());
  EXPECT_EQ(run.b.meter.samplingSpeed(), 0);
}

}  // namespace
}  // namespace zerin::sim::test
