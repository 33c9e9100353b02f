// The simulated meter's command protocol: framing, identity, status, EEPROM, store, faults.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "host_side.h"
#include "instruments/commands.h"

namespace zerin::sim::test {
namespace {

TEST(SimProtocol, HandshakeAndEcho) {
  Bench b;
  EXPECT_EQ(b.ask({0x82}), Bytes{0x82});
  EXPECT_EQ(b.ask({0x5A}), Bytes{0x5A});  // unknown codes come back (data test)
  b.meter.faults.wrongHandshake = true;
  EXPECT_EQ(b.ask({0x82}), Bytes{0x83});
}

// The meter answers every command of the table with the reply length the table names, and
// takes exactly the table's argument count: the module id asked right after comes back alone.
TEST(SimProtocol, RepliesAndArgumentsFollowTheCommandTable) {
  const cmd::Command table[] = {
      cmd::kReset,         cmd::kDisplayMode,    cmd::kSingleReading,  cmd::kTemperature,
      cmd::kTestMode,      cmd::kGain,           cmd::kAutoRange,      cmd::kZero,
      cmd::kGainThreshold, cmd::kChecksum,       cmd::kModuleId,       cmd::kTempMode,
      cmd::kChannel,       cmd::kWaveIndex,      cmd::kReadWaveTable,  cmd::kWriteWaveTable,
      cmd::kReadCalPoints, cmd::kWriteCalPoints, cmd::kReadParameters, cmd::kWriteParameters,
      cmd::kBacklight,     cmd::kRemote,         cmd::kBusy,           cmd::kHandshake,
  };
  for (const cmd::Command& c : table) {
    SCOPED_TRACE(int(c.code));
    Bench b;
    Bytes bytes{c.code};
    bytes.resize(1 + size_t(c.args), 0x01);
    bytes.push_back(cmd::kModuleId.code);
    const Bytes reply = b.ask(bytes);
    ASSERT_EQ(reply.size(), size_t(c.reply) + 1);
    EXPECT_EQ(reply.back(), b.meter.config().moduleId);
  }
  Bench b;  // the variable ones: status, EEPROM read of 2, channel buffer of 24 records
  EXPECT_EQ(b.ask({cmd::kStatus.code, cmd::kStatusFirmware}).size(), size_t(cmd::kStatus.reply));
  EXPECT_EQ(b.ask({cmd::kStatus.code, cmd::kStatusModule, 0}).size(), 1u);
  EXPECT_EQ(b.ask({cmd::kEepromRead.code, cmd::kEepromWordSize, 0, 0}).size(), 2u);
  EXPECT_EQ(b.ask({cmd::kChannelBuffer.code}).size(), 24u * cmd::kChannelRecordBytes);
}

// Commands with variable or unusual argument counts are parsed to their end: the byte after
// them starts a new command (0x18, module id 12).
TEST(SimProtocol, ArgumentCounts) {
  struct Case {
    const char* name;
    uint16_t product;
    uint16_t firmware;
    Bytes bytes;
    Bytes reply;
    int tempCal;
  };
  const Case cases[] = {
      {"utility, store flag", 420, 110, {0x48, 0x2B}, {12}, 0},
      {"utility, data word", 420, 110, {0x48, 0x12, 0x34, 0x12}, {12}, 0},
      {"utility, data byte", 420, 110, {0x48, 0x05, 0x01}, {12}, 0},
      {"sampling speed 0", 420, 110, {0x48, 0x0A, 0x00}, {12}, 0},
      {"gain threshold", 420, 110, {0x14, 0x01, 0x2C, 0x13, 0x88}, {12}, 0},
      {"EEPROM block write of size 0", 420, 110, {0x15, 0x00, 0x40, 0x00}, {12}, 0},
      {"reset", 420, 110, {0x00, 0x05}, {12}, 0},
      {"EEPROM reset with the second 0x77 echoed", 420, 126, {0x00, 0x77, 0x77}, {0x77, 12}, 0},
      {"temperature calibration word", 420, 110, {0x19, 0xD4, 0xFE}, {12}, -300},
      {"temperature calibration, product 10, high byte first",
       10,
       104,
       {0x19, 0x01, 0x01, 0x2C},
       {12},
       -300},
      {"temperature calibration, product 10, low byte first",
       10,
       105,
       {0x19, 0x01, 0x2C, 0x01},
       {12},
       -300},
      {"status code", 420, 110, {0x0E, 0x05}, {0, 12}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeterConfig config;
    config.productId = c.product;
    config.firmware = c.firmware;
    Bench b(config);
    Bytes bytes = c.bytes;
    bytes.push_back(0x18);
    EXPECT_EQ(b.ask(bytes), c.reply);
    EXPECT_EQ(b.meter.tempCal(), c.tempCal);
  }
}

// The meter parses the byte stream, not the writes: one write per byte and one write for
// everything give the same replies; the log keeps both views.
TEST(SimProtocol, ByteStreamIndependentOfWrites) {
  const Bytes stream{0x82, 0x16, 0x02, 0x0A, 0x00, 0x0E, 0x62, 0x5A, 0x22, 0x07, 0x28, 0x03};
  Bench split, whole;
  split.send(stream);
  whole.meter.write(stream.data(), stream.size());
  const Bytes reply = split.take();
  EXPECT_EQ(reply, whole.take());
  EXPECT_EQ(reply.size(), 1u + 2 + 1 + 96 + 3 + 33);
  EXPECT_EQ(split.meter.received, stream);
  EXPECT_EQ(split.meter.writes.size(), stream.size());
  ASSERT_EQ(whole.meter.writes.size(), 1u);
  EXPECT_EQ(whole.meter.writes[0], stream);
}

TEST(SimProtocol, PurgeCommandsDropsAHalfCommand) {
  Bench b;
  b.send({0x16, 0x02});
  b.meter.purgeCommands();
  EXPECT_EQ(b.ask({0x18}), Bytes{12});
}

TEST(SimProtocol, IdentityAndStatus) {
  MeterConfig config;
  config.channels = 8;
  config.moduleId = 17;
  config.mainBoardFirmware = 133;
  config.temperatureRaw = 2197;
  config.moduleFirmware[1] = 40;
  struct Case {
    Bytes ask;
    Bytes reply;
  };
  const Case cases[] = {
      {{0x18}, {17}},
      {{0x0E, 0x00}, {133}},
      {{0x0E, 0x06, 0x00}, {21}},    // module fitted
      {{0x0E, 0x06, 0x01}, {40}},    // configured module firmware
      {{0x0E, 0x06, 0x03}, {21}},    // channels 6 and 7
      {{0x0E, 0x06, 0x04}, {0x37}},  // no module for channels 8 and 9
      {{0x0E, 0x63, 0x5A}, {0xA5}},  // bus transfer
      {{0x0E, 0x05}, {0}},
      {{0x07}, {0x07, 0x95, 0x08}},  // raw temperature 2197
      {{0x7E}, {0}},
  };
  Bench b(config);
  for (const Case& c : cases) EXPECT_EQ(b.ask(c.ask), c.reply) << int(c.ask[0]);
  // Bus transfer in one three-byte write, and the 16-byte status block.
  const Bytes bus{0x0E, 0x62, 0x0F};
  b.meter.write(bus.data(), bus.size());
  EXPECT_EQ(b.take(), Bytes{0xF0});
  EXPECT_EQ(b.ask({0x0E, 0x10}).size(), 16u);
}

// The channel count the meter reports makes the host's expected reply length of the channel
// buffer equal to what the meter sends.
TEST(SimProtocol, ChannelCountPerProduct) {
  struct Case {
    uint16_t product;
    int channels;
    int reported;  // configured answer, -1 = the product's rule
    int answer;
  };
  const Case cases[] = {
      {420, 24, -1, 23}, {420, 8, -1, 7},   {1260, 16, -1, 15},
      {445, 3, -1, 3},   {445, 24, -1, 24}, {420, 24, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.product << " with " << c.channels << " channels");
    MeterConfig config;
    config.productId = c.product;
    config.channels = c.channels;
    config.reportedChannelCount = c.reported;
    Bench b(config);
    const Bytes count = b.ask({0x0E, 0x02});
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0], c.answer);
    if (c.reported >= 0) continue;
    const size_t hostLength = c.product == 445 ? 4u * count[0] : 4u * (count[0] + 1);
    EXPECT_EQ(b.ask({0x22}).size(), hostLength);
  }
}

TEST(SimProtocol, EepromAtCreation) {
  MeterConfig config;
  config.firmware = 131;
  config.mfgSerial = 4242;
  config.productId = 445;
  config.productOption = 7;
  config.numCalPoints = 6;
  Bench b(config);
  EXPECT_EQ(b.eepromWord(0), 131);
  EXPECT_EQ(b.eepromWord(8), 4242);
  EXPECT_EQ(b.eepromWord(10), 445);
  EXPECT_EQ(b.eepromWord(12), 7);
  EXPECT_EQ(b.eepromWord(14), 6);
  // The host's checksum test: EECheckSum(4, 1599) sends start 4 and length 1595.
  const Bytes sum = b.ask({0x17, 4, 0, 0x3B, 0x06});
  ASSERT_EQ(sum.size(), 2u);
  const uint16_t computed = uint16_t(sum[0] | sum[1] << 8);
  const auto& e = b.meter.eeprom();
  EXPECT_EQ(computed, uint16_t(std::accumulate(e.begin() + 4, e.begin() + 1599, 0)));
  EXPECT_EQ(computed, b.eepromWord(2));
  EXPECT_NE(computed, 0xFFFF);
  // The last byte is outside the sum, so a sum one byte too long would show.
  EXPECT_NE(e[1599], 0);

  MeterConfig erased;
  erased.erasedEeprom = true;
  Bench blank(erased);
  EXPECT_EQ(blank.ask({0x16, 2, 2, 0}), (Bytes{0xFF, 0xFF}));
  const uint16_t allOnes = uint16_t(1595 * 0xFF);
  EXPECT_EQ(blank.ask({0x17, 4, 0, 0x3B, 0x06}), (Bytes{uint8_t(allOnes), uint8_t(allOnes >> 8)}));
}

TEST(SimProtocol, EepromWriteReadAndChecksumUpdate) {
  Bench b;
  // EEWriteWord as the driver sends it, byte by byte, then EEReadWord and EEReadByte.
  b.send({0x15, 0x02, 0x20, 0x03, 0x34, 0x12});
  EXPECT_EQ(b.ask({0x16, 0x02, 0x20, 0x03}), (Bytes{0x34, 0x12}));
  EXPECT_EQ(b.ask({0x16, 0x01, 0x21, 0x03}), (Bytes{0x12}));
  // A 64-byte block in one write, read back as one block.
  Bytes block{0x15, 64, 0x00, 0x05};
  for (int i = 0; i < 64; ++i) block.push_back(uint8_t(3 * i + 1));
  b.meter.write(block.data(), block.size());
  const Bytes back = b.ask({0x16, 64, 0x00, 0x05});
  EXPECT_EQ(back, Bytes(block.begin() + 4, block.end()));
  // Writes leave the stored checksum alone; the host's UpdateCheckSum mends it.
  const Bytes sum = b.ask({0x17, 4, 0, 0x3B, 0x06});
  EXPECT_NE(uint16_t(sum[0] | sum[1] << 8), b.eepromWord(2));
  b.send({0x15, 0x02, 0x02, 0x00, sum[0], sum[1]});
  EXPECT_EQ(b.eepromWord(2), b.meter.eepromChecksum());
  // Reads past the end give 0xFF.
  EXPECT_EQ(b.ask({0x16, 0x02, 0x3F, 0x06}), (Bytes{b.meter.eeprom()[1599], 0xFF}));
}

TEST(SimProtocol, StoreAnswersAfterItsStoreTime) {
  Bench b;
  const Bytes date(b.meter.eeprom().begin() + 4, b.meter.eeprom().begin() + 7);
  b.send({0x48, 0x2B, 0x1A});
  b.clock.advanceMillis(29);
  EXPECT_TRUE(b.take().empty());
  b.clock.advanceMillis(1);
  EXPECT_EQ(b.take(), Bytes{0x77});
  EXPECT_EQ(b.meter.storeCount(), 1);
  EXPECT_EQ(Bytes(b.meter.eeprom().begin() + 4, b.meter.eeprom().begin() + 7), date);
}

// Each fault against the reply the same meter gives without it.
TEST(SimProtocol, Faults) {
  struct Case {
    const char* name;
    std::function<void(Faults&)> set;
    Bytes ask;
    uint64_t waitMs;
    std::function<void(const Bytes& got, const Bytes& clean)> check;
  };
  const Case cases[] = {
      {"no reply",
       [](Faults& f) { f.noReply = true; },
       {0x18},
       500,
       [](const Bytes& got, const Bytes&) { EXPECT_TRUE(got.empty()); }},
      {"short reply",
       [](Faults& f) { f.shortReplyBytes = 5; },
       {0x22},
       0,
       [](const Bytes& got, const Bytes& clean) {
         EXPECT_EQ(got, Bytes(clean.begin(), clean.begin() + 5));
       }},
      {"wrong bytes",
       [](Faults& f) { f.wrongBytes = true; },
       {0x22},
       0,
       [](const Bytes& got, const Bytes& clean) {
         ASSERT_EQ(got.size(), clean.size());
         for (size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i], clean[i]) << i;
       }},
      {"fault limited to other commands",
       [](Faults& f) {
         f.noReply = true;
         f.commands = {0x22};
       },
       {0x18},
       0,
       [](const Bytes& got, const Bytes& clean) { EXPECT_EQ(got, clean); }},
      {"fault on its command",
       [](Faults& f) {
         f.noReply = true;
         f.commands = {0x22};
       },
       {0x22},
       0,
       [](const Bytes& got, const Bytes&) { EXPECT_TRUE(got.empty()); }},
      {"out-of-range records",
       [](Faults& f) {
         f.outOfRangeChannels = {1, 23};
       },
       {0x22},
       0,
       [](const Bytes& got, const Bytes& clean) {
         ASSERT_EQ(got.size(), 96u);
         const Bytes bad{0x01, 0x7D, 0x09, 0x02};
         EXPECT_EQ(Bytes(got.begin() + 4, got.begin() + 8), bad);
         EXPECT_EQ(Bytes(got.begin() + 92, got.end()), bad);
         EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), Bytes(clean.begin(), clean.begin() + 4));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench clean, faulty;
    const Bytes expected = clean.ask(c.ask);
    c.set(faulty.meter.faults);
    faulty.send(c.ask);
    faulty.clock.advanceMillis(c.waitMs);
    c.check(faulty.take(), expected);
  }
}

TEST(SimProtocol, LateReplyAndBusy) {
  Bench b;
  b.meter.faults.lateReplyMs = 50;
  b.send({0x18, 0x18});
  b.clock.advanceMillis(49);
  EXPECT_TRUE(b.take().empty());
  b.clock.advanceMillis(1);
  EXPECT_EQ(b.take(), (Bytes{12, 12}));

  b.meter.faults = {};
  b.meter.faults.busyPolls = 2;
  Bytes answers;
  for (int i = 0; i < 4; ++i) answers.push_back(b.ask({0x7E}).at(0));
  EXPECT_EQ(answers, (Bytes{1, 1, 0, 0}));
}

}  // namespace
}  // namespace zerin::sim::test
