// Bulk readout: sampling speed and blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "opm_fixture.h"

namespace zerin {
namespace {

using testing::Bytes;
using testing::OpmTest;

class BulkTest : public OpmTest {
 protected:
  TBuffer filled() {
    TBuffer b;
    b.fill(0xA5);
    return b;
  }
  static bool untouchedFrom(const TBuffer& b, size_t from) {
    for (size_t i = from; i < b.size(); ++i)
      if (b[i] != 0xA5) return false;
    return true;
  }
};

TEST_F(BulkTest, CompleteBlockConvertsLikeALiveReading) {
  sim::MeterConfig config;
  for (int c = 0; c < 24; ++c) config.channelSignals[c].levelDbm = -45.0 + 1.5 * c;
  TUSBOPM& opm = attach(config);
  opm.GetID();              // the link now addresses this meter
  opm.SetSamplingSpeed(4);  // 500 scans a second; the pause lets 500 of them gather
  EXPECT_EQ(meter().samplingSpeed(), 4);

  TBuffer buffer = filled();
  meter().clearLog();
  EXPECT_EQ(opm.GetBulk(0, buffer), 3600);
  EXPECT_EQ(sent(), Bytes{0x02});
  EXPECT_TRUE(untouchedFrom(buffer, kBulkBlockBytes));

  // Every sample of every scan is the channel's reading; converted it gives the level back.
  for (size_t s = 0; s < kBulkScans; ++s) {
    for (int c = 0; c < 24; ++c) {
      const size_t at = bulkSampleOffset(s, c);
      uint16_t adc = 0;
      uint8_t gain = 0;
      meter().reading(c, adc, gain);
      ASSERT_EQ(buffer[at] | buffer[at + 1] << 8, adc) << "scan " << s << " channel " << c;
      ASSERT_EQ(buffer[at + 2], gain);
      opm.chBuffer[c].adcValue = static_cast<uint16_t>(adc);
      opm.chBuffer[c].gain = gain;
      double p = 0;
      opm.ReadPowerChannel(c, p);
      ASSERT_NEAR(p, -45.0 + 1.5 * c, 0.01);
    }
  }
  EXPECT_EQ(bulkSampleOffset(3, 5), 231u);

  opm.SetSamplingSpeed(0);
  EXPECT_EQ(meter().samplingSpeed(), 0);
}

TEST_F(BulkTest, EmptyShortAndFailedBlocks) {
  TUSBOPM& opm = attach();

  // Nothing buffered: about 100 polls of 1 ms and the read time-out, then 0 and no change.
  TBuffer buffer = filled();
  const uint64_t start = clock.monotonicMillis();
  EXPECT_EQ(opm.GetBulk(0, buffer), 0);
  const uint64_t took = clock.monotonicMillis() - start;
  EXPECT_GE(took, 300u);
  EXPECT_LT(took, 400u);
  EXPECT_TRUE(untouchedFrom(buffer, 0));

  opm.SetSamplingSpeed(4);
  meter().faults.commands = {0x02};
  meter().faults.shortReplyBytes = 100;  // one scan and part of the next: only whole scans
  EXPECT_EQ(opm.GetBulk(0, buffer), 72);
  EXPECT_TRUE(untouchedFrom(buffer, 72));
  EXPECT_FALSE(untouchedFrom(buffer, 0));
  meter().faults = {};

  // A failing read returns the negated status and leaves the buffer alone.
  buffer = filled();
  bridge.device(0).failReads = 1;
  EXPECT_EQ(opm.GetBulk(0, buffer), -FT_IO_ERROR);
  EXPECT_TRUE(untouchedFrom(buffer, 0));
}

TEST_F(BulkTest, SamplingSpeedGoesToTheLastAddressedMeter) {
  TUSBOPM& a = attach();
  TUSBOPM& b = attach();
  b.GetID();
  a.SetSamplingSpeed(4);
  EXPECT_EQ(meter(1).samplingSpeed(), 4);
  EXPECT_EQ(meter(0).samplingSpeed(), 0);
  meter(1).clearLog();
  b.SetSamplingSpeed(0);
  EXPECT_EQ(sent(1), (Bytes{0x48, 0x0A, 0x00}));
}

}  // namespace
}  // namespace zerin
