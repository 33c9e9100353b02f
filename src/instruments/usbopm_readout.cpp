// Channel readout: the whole meter in one exchange (0x22) or one reading of the active channel
// (0x03), and what is built on the single reading: power, reference, calibration.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "instruments/usbopm.h"
#include "seams/clock.h"
#include "usb/delay.h"

namespace zerin {

namespace {
constexpr int kReadoutAttempts = 11;
constexpr int kReadoutPolls = 100;  // 1 ms each
constexpr uint64_t kQuietMs = 200;  // the bridge's read time-out
constexpr uint64_t kQuietLimitMs = 3000;
constexpr int kAnalogReplyBytes = 5;    // command byte, ADC word, gain, mode
constexpr int kAnalogQueries = 100000;  // queue queries without pausing
}  // namespace

// Record: ADC low, ADC high, gain, status.
bool DecodeChannelRecord(const uint8_t* bytes, TCHRecord& rec) {
  bool valid = true;
  uint16_t adc = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  uint8_t gain = bytes[2];
  const uint8_t stat = bytes[3];
  if (adc > 32000) {
    adc = 1;
    valid = false;
  }
  if (gain > 7) {
    gain = 1;
    valid = false;
  }
  if (stat > 1) valid = false;
  rec.adcValue = adc;
  rec.gain = gain;
  rec.chStat = stat;
  return valid;
}

// 0x22 -> one 4-byte record per delivered channel, channel 0 first.
//
// Only records that arrived whole in this reply are decoded; a channel whose record is missing
// keeps its previous reading and the result is -1. Channels the meter does not deliver repeat
// channel 0's reading.
// Late replies of an earlier readout are drained until the line has been quiet for the read
// time-out (at most kQuietLimitMs in all, for a meter that never stops talking).
void TUSBOPM::WaitForQuietLine() {
  Clock& c = clock();
  const uint64_t start = c.monotonicMillis();
  uint64_t lastByte = start;
  for (;;) {
    Get_USB_QueueStatus();
    const uint64_t now = c.monotonicMillis();
    if (usbRxCount > 0) {
      Drain_USB_RX();
      lastByte = now;
    } else if (now - lastByte >= kQuietMs) {
      break;
    }
    if (now - start >= kQuietLimitMs) break;
    HiResDelay(1);
  }
  repliesOutstanding = false;
}

int TUSBOPM::GetChannelBuffer() {
  Purge_USB_RX();  // still on whatever the link addressed last
  Purge_USB_TX();
  Select();
  Get_USB_QueueStatus();
  Drain_USB_RX();  // stale replies
  if (repliesOutstanding) WaitForQuietLine();

  const int present = presentChannels();
  const int expected = 4 * present;
  int got = 0;
  readoutBridgeStatus = FT_OK;
  int attempt = 1;
  for (; attempt <= kReadoutAttempts; ++attempt) {
    const int sent = Write_USB_Byte(0x22);
    if (sent < 0) {
      readoutBridgeStatus = -sent;
      break;  // the bridge itself failed: another attempt would fail the same way
    }
    const uint32_t queued = Wait_USB_RxCount(expected, kReadoutPolls);
    got = Read_USB_Buffer(static_cast<int>(queued));
    if (got < 0) {
      readoutBridgeStatus = -got;
      break;
    }
    if (queued >= static_cast<uint32_t>(expected)) break;
  }
  // Every attempt but a first one answered whole leaves replies the meter may still send.
  repliesOutstanding = readoutBridgeStatus == FT_OK && (got < expected || attempt > 1);

  const int records = readoutBridgeStatus == FT_OK ? std::min(present, std::max(got, 0) / 4) : 0;
  int result = records < present ? -1 : 1;
  readoutRecords = records;
  recordValid.fill(false);
  for (int c = 0; c < records; ++c) {
    recordValid[c] = DecodeChannelRecord(&usbRxBuffer[4 * c], chBuffer[c]);
    if (!recordValid[c]) result = -1;
  }
  for (int c = present; c < kMaxChannels; ++c) {
    chBuffer[c].adcValue = chBuffer[0].adcValue;
    chBuffer[c].gain = chBuffer[0].gain;
    chBuffer[c].chStat = chBuffer[0].chStat;
    recordValid[c] = recordValid[0];
  }
  return result;
}

// 0x03 -> command byte, ADC word, gain, mode byte.
//
// Waits for the whole 5-byte reply; a reply that does not come is reported as -1 (the values
// are then 0).
int TUSBOPM::ReadAnalog(int /*mode*/, int& analogPower, int& gain, int& opmModeOut) {
  if (demoMode) {
    const int w = activeValid() ? chBuffer[activeChannel].waveIndex : 0;
    analogPower = 2000 + 300 * w + std::uniform_int_distribution<int>(0, 4)(demoRandom_);
    gain = 3;
    opmModeOut = FRelMode ? 1 : 0;
    return 0;
  }
  Select();
  if (Write_USB_Byte(0x03) != 1) return -1;
  int queries = 0;
  do {
    Get_USB_QueueStatus();
    ++queries;
  } while (usbRxCount < kAnalogReplyBytes && queries < kAnalogQueries);
  if (usbRxCount < kAnalogReplyBytes) {
    analogPower = 0;
    gain = 0;
    opmModeOut = 0;
    cmdCode = 0;
    Get_USB_QueueStatus();
    return -1;
  }
  Read_USB_Buffer(static_cast<int>(usbRxCount));
  cmdCode = usbRxBuffer[0];
  analogPower = usbRxBuffer[1] + 256 * usbRxBuffer[2];
  gain = usbRxBuffer[3] <= 7 ? usbRxBuffer[3] : 0;
  opmModeOut = usbRxBuffer[4];
  return Get_USB_QueueStatus();
}

int TUSBOPM::ReadPower(double& power) {
  int v = 0;
  const int r = ReadAnalog(0, v, opGain, opmMode);
  if (r < 0 || !activeValid()) return -1;
  if (calibratedConversion()) {
    if (opGain < 0 || opGain >= kGains) return -2;
    power = correctedPower(activeChannel, v, opGain);
    return 1;
  }
  power = linearPower(activeChannel, v & 0xFFFF);
  return 1;
}

int TUSBOPM::SetReference() {
  double power = 0.0;
  const int r = ReadPower(power);
  if (r > 0) {
    const uint8_t w = chBuffer[activeChannel].waveIndex;
    if (w < kWaveIndexes) {
      calTable[w][activeChannel].refPower = power;
      FRefPower = power;
    }
  }
  return r;
}

double TUSBOPM::refPower() {
  if (!activeValid() || chBuffer[activeChannel].waveIndex >= kWaveIndexes) {
    FRefPower = std::numeric_limits<double>::quiet_NaN();
  } else {
    FRefPower = calTable[chBuffer[activeChannel].waveIndex][activeChannel].refPower;
  }
  return FRefPower;
}

// The raw reading of the active channel brought back to its linear equivalent on the
// channel's corrections. Nothing happens in demo mode (result 0).
int TUSBOPM::Calibrate(int& calPower, int& calGain) {
  if (demoMode) return 0;
  int mode = 0;
  const int r = ReadAnalog(0, calPower, calGain, mode);
  if (r == 0 && activeValid() && calGain >= 0 && calGain < kGains) {
    const TCHRecord& rec = chBuffer[activeChannel];
    calPower = static_cast<int>(
        std::trunc((calPower - rec.offset[calGain]) / std::pow(10.0, rec.gainAdj[calGain] / 10.0)));
  }
  return r;
}

}  // namespace zerin
