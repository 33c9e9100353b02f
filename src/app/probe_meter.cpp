#include "app/probe_meter.h"

#include <cstdio>

namespace zerin {

void printMeterTables(TUSBOPM& meter) {
  const int present = meter.presentChannels();
  std::printf(
      "Meter: product %d, option %d, firmware %d, channels 0..%d (%d delivered), "
      "calibrated wave indexes 0..%d, %s conversion\n",
      meter.mfgProductID, meter.mfgProductOption, meter.mfgFWRevision, meter.numChannels, present,
      meter.numCalPoints(), meter.calibratedConversion() ? "logarithmic" : "linear");

  std::printf("Wave table (nm):");
  for (size_t w = 0; w < meter.waveTable.size(); ++w)
    std::printf(" [%zu]=%u", w, meter.waveTable[w]);
  std::printf("\n");

  std::printf("Calibration points (ADC value @ gain for -10 dBm):\n  Ch");
  for (int w = 0; w < kWaveIndexes; ++w) std::printf("  %6u nm", meter.waveTable[w]);
  std::printf("\n");
  for (int c = 0; c < kMaxChannels; ++c) {
    std::printf("  %2d", c);
    for (int w = 0; w < kWaveIndexes; ++w)
      std::printf("  %6u@%u  ", meter.calTable[w][c].adcValue, meter.calTable[w][c].gain);
    std::printf("%s\n", c < present ? "" : "  (default)");
  }

  std::printf("Channel parameters (wave index; ADC offset and correction in dB per gain 0..7):\n");
  for (int c = 0; c < kMaxChannels; ++c) {
    const TCHRecord& rec = meter.chBuffer[c];
    std::printf("  %2d  wi %u  %-8s offset", c, rec.waveIndex, rec.active ? "meter" : "copy of 0");
    for (int g = 0; g < kGains; ++g) std::printf(" %6d", rec.offset[g]);
    std::printf("  gainAdj");
    for (int g = 0; g < kGains; ++g) std::printf(" %7.2f", rec.gainAdj[g]);
    std::printf("\n");
  }
}

int printMeterReadings(TUSBOPM& meter) {
  const int result = meter.GetChannelBuffer();
  std::printf("Channel readout: %d%s\n", result, result == 1 ? " (every record valid)" : "");
  std::printf("  Ch  status    ADC  gain  power (dBm)\n");
  for (int c = 0; c <= meter.numChannels; ++c) {
    const TCHRecord& rec = meter.chBuffer[c];
    double power = 0.0;
    meter.ReadPowerChannel(c, power);
    std::printf("  %2d  %6u  %5u  %4u  %8.3f\n", c, rec.chStat, rec.adcValue, rec.gain, power);
  }
  return result;
}

}  // namespace zerin
