// The command table of the instruments' wire protocol, named once. The host sends a one-byte
// code and its argument bytes; a command with an answer gets a fixed number of raw bytes back
// (words little-endian unless a command says otherwise). There is no framing on the line: the
// host knows each reply length from this table and nothing else.
//
// Both the drivers and the simulated meter use these names: header only, plain data, so the
// simulator can include it without linking the drivers.
#pragma once

#include <cstdint>

namespace zerin::cmd {

// An argument count or reply length that depends on the arguments (see the entry's comment).
constexpr int kVariable = -1;

struct Command {
  uint8_t code;
  int args;   // argument bytes after the code
  int reply;  // reply bytes
};

// clang-format off
//                                  code  args       reply
constexpr Command kReset           {0x00, 1,         0};   // code (0x77 = EEPROM reset)
constexpr Command kDisplayMode     {0x01, 1,         0};   // 0 absolute, 1 relative, 2 watt
constexpr Command kBulk            {0x02, 0,         3600};  // up to 50 scans x 24 x 3 bytes
constexpr Command kSingleReading   {0x03, 0,         5};   // echo, ADC word, gain, mode
constexpr Command kTemperature     {0x07, 0,         3};   // one byte, raw word
constexpr Command kTestMode        {0x08, 1,         0};
constexpr Command kGain            {0x0A, 1,         0};   // gain 0..7
constexpr Command kAutoRange       {0x0C, 1,         0};   // 0x01 = on
constexpr Command kStatus          {0x0E, kVariable, 1};   // code [+ slot or data] -> 1 byte
constexpr Command kZero            {0x12, 0,         0};
constexpr Command kGainThreshold   {0x14, 4,         0};   // low, high: high byte first
constexpr Command kEepromWrite     {0x15, kVariable, 0};   // size, address word, size bytes
constexpr Command kEepromRead      {0x16, 3,         kVariable};  // size, address -> size bytes
constexpr Command kChecksum        {0x17, 4,         2};   // start word, length word -> sum
constexpr Command kModuleId        {0x18, 0,         1};
constexpr Command kTempCal         {0x19, kVariable, 0};   // signed word; products 10, 11: 3
constexpr Command kStore           {0x1A, 0,         1};   // 0x77 when stored
constexpr Command kTempMode        {0x1B, 1,         0};
constexpr Command kChannel         {0x20, 1,         0};
constexpr Command kWaveIndex       {0x21, 1,         0};
constexpr Command kChannelBuffer   {0x22, 0,         kVariable};  // 4 bytes per channel
constexpr Command kReadWaveTable   {0x24, 0,         16};  // 8 words
constexpr Command kWriteWaveTable  {0x25, 16,        0};
constexpr Command kReadCalPoints   {0x26, 1,         24};  // channel -> 8 x (word, byte)
constexpr Command kWriteCalPoints  {0x27, 25,        0};
constexpr Command kReadParameters  {0x28, 1,         33};  // channel -> byte, 8 x (word, word)
constexpr Command kWriteParameters {0x29, 34,        0};   // channel, wave index, 8 x 2 words
constexpr Command kBacklight       {0x2A, 1,         0};
constexpr Command kRemote          {0x30, 1,         0};
constexpr Command kUtility         {0x48, kVariable, 0};   // utility code and its data
constexpr Command kBusy            {0x7E, 0,         1};
constexpr Command kHandshake       {0x82, 0,         1};   // echoes 0x82
// clang-format on

// Status codes sent with kStatus.
constexpr uint8_t kStatusFirmware = 0x00;      // main board firmware
constexpr uint8_t kStatusChannelCount = 0x02;  // channel count
constexpr uint8_t kStatusModule = 0x06;        // + slot -> module firmware (0x37 = none)
constexpr uint8_t kStatusBusBuffer = 0x62;     // + data, sent as one write -> 1 byte
constexpr uint8_t kStatusBus = 0x63;           // + data -> 1 byte
constexpr int kStatus16Reply = 16;             // GetSystemStatusByte16

// Utility codes sent with kUtility.
constexpr uint8_t kUtilitySpeed = 0x0A;      // + speed code: bulk sampling speed
constexpr uint8_t kUtilityStoreKeep = 0x2A;  // before a store
constexpr uint8_t kUtilityStoreCopy = 0x2B;  // before a store, with a copy

// Fixed bytes of some exchanges.
constexpr uint8_t kEepromWordSize = 2;
constexpr uint8_t kEepromByteSize = 1;
constexpr uint8_t kEepromBlock = 64;    // bytes per block write
constexpr uint8_t kEepromReset = 0x77;  // kReset code
constexpr uint8_t kStoreDone = 0x77;    // kStore reply
constexpr uint8_t kAutoRangeOn = 0x01;  // kAutoRange state
constexpr uint8_t kNoModule = 0x37;     // module firmware of an empty slot
constexpr int kChannelRecordBytes = 4;  // kChannelBuffer: ADC word, gain, status
constexpr int kBulkBlockBytes = 3600;   // kBulk: a whole block

}  // namespace zerin::cmd
