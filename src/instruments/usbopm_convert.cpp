// Power conversion of stored readings. ReadPowerChannel is the inner loop of the bulk view and
// export, so the logarithm of the ADC value comes from a table: log10 of every value a
// corrected reading can take (1..32767), computed once with std::log10, so the result is the
// same as the formula's to the bit.
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "instruments/usbopm.h"
#include "seams/prompts.h"

namespace zerin {

namespace {

constexpr int kTableSize = 32768;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Log10Table {
  std::array<double, kTableSize> value{};
  Log10Table() {
    value[0] = -std::numeric_limits<double>::infinity();
    for (int i = 1; i < kTableSize; ++i) value[i] = std::log10(static_cast<double>(i));
  }
};

const double* log10Table() {
  static const Log10Table table;
  return table.value.data();
}

inline double log10Of(const double* table, int x) {
  return x >= 0 && x < kTableSize ? table[x] : std::log10(static_cast<double>(x));
}

[[gnu::noinline]] void showCalibrationError(int refAdc, int ch) {
  char text[96];
  std::snprintf(text, sizeof text, "ConvertPower: Error refPower:%d is <=1 [ch:%d]", refAdc, ch);
  prompts().message(MsgKind::Error, MsgButtons::Ok, text);
}

}  // namespace

// 10*log10(value/refAdc) + 10*(refGain - gain) - 10 dBm: the calibration point (refAdc on
// refGain) is -10 dBm and each gain step one decade.
[[gnu::always_inline]] inline double TUSBOPM::convertCalibrated(int ch, int value, int gain) {
  if (value > 32767) value = 65535 - value;
  if (value < 1) value = 1;
  const uint8_t w = chBuffer[ch].waveIndex;
  int refAdc = 8000;
  int refGain = 2;
  if (w < kWaveIndexes) {
    const TCalRecord& cal = calTable[w][ch];
    refAdc = cal.adcValue;
    refGain = cal.gain;
    if (refAdc < 1) {
      if (!calErrorShown_[ch][w]) {
        calErrorShown_[ch][w] = true;
        showCalibrationError(refAdc, ch);
      }
      refAdc = 1;
    }
  }
  const double* lg = log10Table();
  return 10.0 * (log10Of(lg, value) + 7 - gain) - 10 - 10.0 * (log10Of(lg, refAdc) + 7 - refGain);
}

double TUSBOPM::ConvertPower(int value, int gain) {
  if (!activeValid()) return kNaN;
  return convertCalibrated(activeChannel, value, gain);
}

// Calibrated path with the channel's ADC offset and correction of the reading's gain.
[[gnu::always_inline]] inline double TUSBOPM::correctedPowerInline(int ch, int v, int gain) {
  if (gain < 0 || gain >= kGains) return kNaN;
  const TCHRecord& rec = chBuffer[ch];
  return convertCalibrated(ch, v - rec.offset[gain], gain) - rec.gainAdj[gain];
}

double TUSBOPM::correctedPower(int ch, int v, int gain) {
  return correctedPowerInline(ch, v, gain);
}

// Linear meters: offset[0] and gainAdj[0] are scale factors, the calibration record's ADC
// value an offset.
double TUSBOPM::linearPower(int ch, int v) const {
  const TCHRecord& rec = chBuffer[ch];
  if (rec.waveIndex >= kWaveIndexes || rec.gainAdj[0] == 0.0) return kNaN;
  const long long product = static_cast<long long>(v) * rec.offset[0];
  return (static_cast<double>(product) / (100 * rec.gainAdj[0]) -
          calTable[rec.waveIndex][ch].adcValue) /
         100;
}

void TUSBOPM::ReadPowerChannel(int ch, double& power) {
  if (ch < 0 || ch >= kMaxChannels) {
    power = kNaN;
    return;
  }
  const TCHRecord& rec = chBuffer[ch];
  opGain = rec.gain;
  power = calibratedConversion() ? correctedPowerInline(ch, rec.adcValue, opGain)
                                 : linearPower(ch, rec.adcValue);
}

double TUSBOPM::ConvertToMilliWatt(double dbPower) const { return std::pow(10.0, dbPower / 10.0); }

}  // namespace zerin
