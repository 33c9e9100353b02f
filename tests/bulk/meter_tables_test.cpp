// The meter's tables kept beside a bulk file: a meter filled from them converts every reading
// to the same bits as the meter they were taken from, references included; a file that is
// missing or not whole fills nothing.
#include "bulk/meter_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "bulk/sample_power.h"
#include "bulk_fixture.h"

namespace zerin::testing {
namespace {

class MeterTablesTest : public BulkTest {};

// The meter's own tables changed away from their defaults where a text file could lose them:
// references with every digit, a negative offset, fractional corrections, other wave indexes.
void stirTables(TUSBOPM& m) {
  for (int c = 0; c < 24; ++c) {
    m.chBuffer[c].waveIndex = static_cast<uint8_t>(c % 8);
    m.chBuffer[c].offset[c % 8] = -7 + c;
    m.chBuffer[c].gainAdj[(c + 3) % 8] = 0.1 + 1.0 / (c + 3);
    m.calTable[c % 8][c].refPower = -12.345678901234567 - c / 7.0;
  }
}

TEST_F(MeterTablesTest, ConvertsLikeTheMeterTheyCameFrom) {
  // A 420 and a 1260: both conversion paths.
  for (const uint16_t product : {uint16_t{420}, uint16_t{1260}}) {
    sim::MeterConfig config = quietMeter();
    config.productId = product;
    addMeter(config);
  }
  ASSERT_EQ(rack.OpenDevices({2, {0, 1}}, [](const std::string&) {}),
            DeviceRack::OpenResult::Opened);
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    TUSBOPM& meter = *rack.meter(slot);
    stirTables(meter);
    const std::string path = dir + "/run.bin.meter";
    std::string error;
    ASSERT_TRUE(SaveMeterTables(meter, path, error)) << error;

    TUSBOPM copy;
    ASSERT_TRUE(LoadMeterTables(path, copy, error)) << error;
    EXPECT_EQ(copy.calibratedConversion(), meter.calibratedConversion());
    EXPECT_EQ(copy.numChannels, meter.numChannels);
    EXPECT_EQ(copy.waveTable, meter.waveTable);
    for (int c = 0; c < 24; ++c) {
      const int w = meter.chBuffer[c].waveIndex;
      EXPECT_EQ(copy.calTable[w][c].refPower, meter.calTable[w][c].refPower);
      for (const int adc : {0, 1, 17, 3000, 16000, 32000, 40000, 65535})
        for (int g = 0; g < 8; ++g) {
          const uint8_t sample[3] = {static_cast<uint8_t>(adc & 0xFF),
                                     static_cast<uint8_t>(adc >> 8), static_cast<uint8_t>(g)};
          const double a = SamplePower(meter, c, sample);
          const double b = SamplePower(copy, c, sample);
          if (std::isnan(a)) {
            EXPECT_TRUE(std::isnan(b));
          } else {
            EXPECT_EQ(a, b) << "channel " << c << ", ADC " << adc << ", gain " << g;
          }
        }
    }
  }
}

TEST_F(MeterTablesTest, AFileThatIsNotWholeFillsNothing) {
  openMeter();
  const std::string path = dir + "/run.bin.meter";
  std::string error;
  ASSERT_TRUE(SaveMeterTables(opm(), path, error)) << error;
  std::string whole;
  {
    std::ifstream in(path);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another first line", "zerin meter tables 2" + whole.substr(whole.find('\n'))},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"a word for a number", whole.substr(0, whole.find("cal 0 0 ") + 8) + "x 2 0\n"},
      {"an unknown line", whole + "colour 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::trunc) << c.text;
    TUSBOPM m;
    m.numChannels = 5;
    std::string error;
    EXPECT_FALSE(LoadMeterTables(path, m, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(m.numChannels, 5);
    EXPECT_FALSE(m.initDone);
  }
  TUSBOPM m;
  EXPECT_FALSE(LoadMeterTables(dir + "/none.meter", m, error));
}

}  // namespace
}  // namespace zerin::testing
