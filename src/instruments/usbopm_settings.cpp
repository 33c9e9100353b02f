// Meter settings: addressed channel, gain and auto-ranging, wavelength, display mode, dark
// zeroing, and the meter's temperature sensor.
#include <cstdlib>

#include "instruments/usbopm.h"

namespace zerin {

namespace {
constexpr int kWavelengthTolerance = 5;  // nm
constexpr int kDarkAdcLimit = 3000;      // zeroing needs a reading below this on gain 7
}  // namespace

int TUSBOPM::initOnDemand(bool& ran) {
  ran = !initDone;
  return ran ? Init() : 0;
}

// 0x20 channel
void TUSBOPM::setChannel(uint8_t ch) {
  activeChannel = ch;
  Select();
  Write_USB_Byte(cmd::kChannel.code);
  Write_USB_Byte(ch);
}

// 0x0A gain; not repeated while the meter already has it.
int TUSBOPM::SetGain(uint8_t gain) {
  if (!activeValid()) return 0;
  TCHRecord& rec = chBuffer[activeChannel];
  if (gain == rec.setGain) return 0;
  rec.setGain = gain;
  Select();
  Write_USB_Byte(cmd::kGain.code);
  return Write_USB_Byte(gain);
}

// 0x0C 0x01 switches auto-ranging on; any other state fixes the range at the last reading's.
int TUSBOPM::SetAutoRange(int state) {
  if (state == 99) state = 1;
  autoRangeState = state;
  if (!activeValid()) return 1;
  TCHRecord& rec = chBuffer[activeChannel];
  if (state == 1) {
    Select();
    Write_USB_Byte(cmd::kAutoRange.code);
    Write_USB_Byte(cmd::kAutoRangeOn);
    rec.setGain = kNoGainSent;
  } else {
    SetGain(rec.gain);
  }
  return 1;
}

// 0x14, low threshold, high threshold: each word high byte first.
void TUSBOPM::SetGainThreshold(int lowGain, int highGain) {
  if (demoMode) return;
  Select();
  Write_USB_Byte(cmd::kGainThreshold.code);
  Write_USB_Byte(static_cast<uint8_t>((lowGain >> 8) & 0xFF));
  Write_USB_Byte(static_cast<uint8_t>(lowGain & 0xFF));
  Write_USB_Byte(static_cast<uint8_t>((highGain >> 8) & 0xFF));
  Write_USB_Byte(static_cast<uint8_t>(highGain & 0xFF));
}

// 0x21 wave index
int TUSBOPM::SetWaveIndex(uint8_t waveIndex) {
  Select();
  Write_USB_Byte(cmd::kWaveIndex.code);
  Write_USB_Byte(waveIndex);
  return 1;
}

// Selects the first calibrated wave index whose wavelength lies within 5 nm.
int TUSBOPM::SetWavelength(int waveLength) {
  bool ran = false;
  initOnDemand(ran);
  if (!activeValid()) return 1;
  for (int i = 0; i <= FNumCalPoints && i < kWaveIndexes; ++i) {
    if (std::abs(waveLength - waveTable[i]) <= kWavelengthTolerance) {
      chBuffer[activeChannel].waveIndex = static_cast<uint8_t>(i);
      return SetWaveIndex(static_cast<uint8_t>(i));
    }
  }
  return 1;
}

// Steps to the next of the 8 table entries (empty ones included), wrapping after 7.
int TUSBOPM::NextWavelength(int& wavelength) {
  bool ran = false;
  const int s = initOnDemand(ran);
  if (s < 0) return s;
  if (!activeValid()) return -1;
  const uint8_t i = static_cast<uint8_t>((chBuffer[activeChannel].waveIndex + 1) % kWaveIndexes);
  chBuffer[activeChannel].waveIndex = i;
  const int r = SetWaveIndex(i);
  wavelength = waveTable[i];
  return r;
}

int TUSBOPM::GetWaveLength() const {
  if (!activeValid()) return 0;
  const uint8_t w = chBuffer[activeChannel].waveIndex;
  return w < kWaveIndexes ? waveTable[w] : 0;
}

// 0x01 mode: 0 absolute, 1 relative, 2 watt
void TUSBOPM::setRelMode(bool on) {
  FRelMode = on;
  Select();
  Write_USB_Byte(cmd::kDisplayMode.code);
  Write_USB_Byte(on ? 1 : 0);
}

void TUSBOPM::SetWattMode(bool mode) {
  Select();
  Write_USB_Byte(cmd::kDisplayMode.code);
  Write_USB_Byte(mode ? 2 : 0);
}

// 0x08 mode
void TUSBOPM::SetTestMode(uint8_t mode) {
  Select();
  Write_USB_Byte(cmd::kTestMode.code);
  Write_USB_Byte(mode);
}

// 0x1B mode
int TUSBOPM::SetTempMode(uint8_t mode) {
  Select();
  Write_USB_Byte(cmd::kTempMode.code);
  return Write_USB_Byte(mode);
}

// 0x12, only with a dark detector: a reading on gain 7 below ADC 3000.
int TUSBOPM::Zero() {
  bool ran = false;
  const int s = initOnDemand(ran);
  if (s < 0) return s;
  int adc = 0, gain = 0, mode = 0;
  ReadAnalog(0, adc, gain, mode);
  if (gain != 7 || adc >= kDarkAdcLimit) return -1;
  Select();
  Write_USB_Byte(cmd::kZero.code);
  return ran ? s : 1;
}

// 0x07 -> one byte, then the raw temperature word; -1 (temperature 0) unless it came whole.
int TUSBOPM::ReadTemperature(int& temperature) {
  temperature = 0;
  bool ran = false;
  const int s = initOnDemand(ran);
  if (s < 0) return s;
  Select();
  if (Exchange({cmd::kTemperature.code}, cmd::kTemperature.reply) != cmd::kTemperature.reply ||
      !EchoIs(cmd::kTemperature.code))
    return -1;
  temperature = usbRxBuffer[1] + 256 * usbRxBuffer[2];
  return 1;
}

// 1615 counts are 0 degrees C, each count 704/4095 degrees.
double TUSBOPM::ConvertToCelcius(int tempVal) const {
  return static_cast<double>((tempVal - 1615) * 704) / 4095.0;
}

double TUSBOPM::ConvertToFarenheit(int tempVal) const {
  return ConvertToCelcius(tempVal) * 9.0 / 5.0 + 32.0;
}

// 0x19, signed word
int TUSBOPM::SetTempCal(int tempCal) {
  Select();
  Write_USB_Byte(cmd::kTempCal.code);
  return Write_USB_Int16(tempCal);
}

}  // namespace zerin
