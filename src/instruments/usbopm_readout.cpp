// Channel readout: the whole meter in one exchange (0x22) or one reading of the active channel
// (0x03), and what is built on the single reading: power, reference, calibration.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "instruments/usbopm.h"

namespace zerin {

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
// One request per readout. Records are decoded only from a reply that arrived whole and was
// this request's (see Exchange); otherwise no channel holds a reading of this readout and the
// result is -1. A record out of range is stored as DecodeChannelRecord says and marked invalid.
// Channels the meter does not deliver repeat channel 0's reading.
int TUSBOPM::GetChannelBuffer() {
  RequestChannelBuffer();
  return CollectChannelBuffer();
}

bool TUSBOPM::RequestChannelBuffer(bool withTemperature) {
  Select();
  readoutAsksTemperature_ = withTemperature;
  const uint8_t command[] = {cmd::kChannelBuffer.code, cmd::kTemperature.code};
  const int readout = cmd::kChannelRecordBytes * presentChannels();
  return withTemperature ? SendRequest(command, 2, {readout, cmd::kTemperature.reply})
                         : SendRequest(command, 1, {readout});
}

// The readout's records (and the temperature behind them when it was asked) from one reply.
int TUSBOPM::CollectChannelBuffer() {
  const int present = presentChannels();
  const int expected = cmd::kChannelRecordBytes * present;
  const int temperatureBytes = readoutAsksTemperature_ ? cmd::kTemperature.reply : 0;
  readoutAsksTemperature_ = false;
  const bool whole = TakeReply() == expected + temperatureBytes;
  readoutTemperature_ = whole && temperatureBytes > 0
                            ? usbRxBuffer[expected + 1] + 256 * usbRxBuffer[expected + 2]
                            : -1;
  readoutBridgeStatus = exchangeBridgeStatus;
  readoutRecords = whole ? present : 0;
  recordValid.fill(false);
  int result = whole ? 1 : -1;
  for (int c = 0; c < readoutRecords; ++c) {
    recordValid[c] = DecodeChannelRecord(&usbRxBuffer[cmd::kChannelRecordBytes * c], chBuffer[c]);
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

int TUSBOPM::CollectedTemperature(int& temperature) const {
  temperature = readoutTemperature_ < 0 ? 0 : readoutTemperature_;
  return readoutTemperature_ < 0 ? -1 : 1;
}

// 0x03 -> command byte, ADC word, gain, mode byte.
//
// Only a whole reply of this request is decoded; otherwise the result is -1 and the values 0.
int TUSBOPM::ReadAnalog(int /*mode*/, int& analogPower, int& gain, int& opmModeOut) {
  if (demoMode) {
    const int w = activeValid() ? chBuffer[activeChannel].waveIndex : 0;
    analogPower = 2000 + 300 * w + std::uniform_int_distribution<int>(0, 4)(demoRandom_);
    gain = 3;
    opmModeOut = FRelMode ? 1 : 0;
    return 0;
  }
  Select();
  // A reply whose first byte is not the command's echo is not this command's reply: the line
  // is out of step, and nothing of it is taken.
  if (Exchange({cmd::kSingleReading.code}, cmd::kSingleReading.reply) !=
          cmd::kSingleReading.reply ||
      !EchoIs(cmd::kSingleReading.code)) {
    analogPower = 0;
    gain = 0;
    opmModeOut = 0;
    cmdCode = 0;
    return -1;
  }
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
