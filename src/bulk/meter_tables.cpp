#include "bulk/meter_tables.h"

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "storage/atomic_file.h"

namespace zerin {

namespace {

constexpr const char* kFirstLine = "zerin meter tables 1";

// 17 significant digits in the C locale, whatever the user's decimal separator.
std::string exact(double v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(17);
  s << v;
  return s.str();
}

}  // namespace

std::string MeterTablesPath(const std::string& bulkFile) { return bulkFile + ".meter"; }

bool SaveMeterTables(const TUSBOPM& meter, const std::string& path, std::string& error) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << kFirstLine << "\n";
  out << "meter " << meter.mfgProductID << ' ' << meter.mfgProductOption << ' ' << meter.numChannels
      << "\n";
  out << "waves";
  for (uint16_t w : meter.waveTable) out << ' ' << w;
  out << "\n";
  for (int c = 0; c < kMaxChannels; ++c) {
    const TCHRecord& r = meter.chBuffer[c];
    out << "channel " << c << ' ' << int{r.waveIndex};
    for (int o : r.offset) out << ' ' << o;
    for (double a : r.gainAdj) out << ' ' << exact(a);
    out << "\n";
  }
  for (int w = 0; w < kWaveIndexes; ++w)
    for (int c = 0; c < kMaxChannels; ++c) {
      const TCalRecord& r = meter.calTable[w][c];
      out << "cal " << w << ' ' << c << ' ' << r.adcValue << ' ' << int{r.gain} << ' '
          << exact(r.refPower) << "\n";
    }
  // Whole or not at all, through the one way to the disk.
  return ReplaceTextFile(path, out.str(), "the meter's tables", error);
}

bool LoadMeterTables(const std::string& path, TUSBOPM& meter, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "there is no " + path + " (the meter's tables of the capture)";
    return false;
  }
  const auto bad = [&](int line) {
    error = path + ", line " + std::to_string(line) + ": not a meter tables file";
    return false;
  };
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return bad(1);
  TUSBOPM loaded;
  bool haveMeter = false, haveWaves = false;
  int channels = 0, cals = 0;
  for (int n = 2; std::getline(in, line); ++n) {
    std::istringstream s(line);
    s.imbue(std::locale::classic());
    std::string what;
    s >> what;
    if (what == "meter") {
      s >> loaded.mfgProductID >> loaded.mfgProductOption >> loaded.numChannels;
      if (loaded.numChannels < 0 || loaded.numChannels >= kMaxChannels) return bad(n);
      haveMeter = true;
    } else if (what == "waves") {
      for (uint16_t& w : loaded.waveTable) s >> w;
      haveWaves = true;
    } else if (what == "channel") {
      int c = -1, w = -1;
      s >> c >> w;
      if (c < 0 || c >= kMaxChannels || w < 0 || w > 255) return bad(n);
      TCHRecord& r = loaded.chBuffer[c];
      r.waveIndex = static_cast<uint8_t>(w);
      for (int& o : r.offset) s >> o;
      for (double& a : r.gainAdj) s >> a;
      r.active = true;
      ++channels;
    } else if (what == "cal") {
      int w = -1, c = -1, adc = -1, gain = -1;
      double ref = 0;
      s >> w >> c >> adc >> gain >> ref;
      if (w < 0 || w >= kWaveIndexes || c < 0 || c >= kMaxChannels || adc < 0 || adc > 65535 ||
          gain < 0 || gain > 255)
        return bad(n);
      TCalRecord& r = loaded.calTable[w][c];
      r.adcValue = static_cast<uint16_t>(adc);
      r.gain = static_cast<uint8_t>(gain);
      r.refPower = ref;
      ++cals;
    } else {
      return bad(n);
    }
    if (s.fail()) return bad(n);
  }
  if (!haveMeter || !haveWaves || channels != kMaxChannels || cals != kWaveIndexes * kMaxChannels)
    return bad(1);
  meter.mfgProductID = loaded.mfgProductID;
  meter.mfgProductOption = loaded.mfgProductOption;
  meter.numChannels = loaded.numChannels;
  meter.waveTable = loaded.waveTable;
  meter.calTable = loaded.calTable;
  for (int c = 0; c < kMaxChannels; ++c) {
    TCHRecord& r = meter.chBuffer[c];
    r.waveIndex = loaded.chBuffer[c].waveIndex;
    r.offset = loaded.chBuffer[c].offset;
    r.gainAdj = loaded.chBuffer[c].gainAdj;
    r.active = true;
  }
  meter.initDone = true;
  meter.parametersLoaded = true;
  return true;
}

}  // namespace zerin
