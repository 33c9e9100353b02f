#include "rack/meter_rows.h"

namespace zerin {

const char* AnswerText(MeterAnswer answer) {
  switch (answer) {
    case MeterAnswer::Lost:
      return "lost";
    case MeterAnswer::Reconnected:
      return "reconnected";
    case MeterAnswer::Answering:
      break;
  }
  return "answering";
}

namespace {

// A gain sent since auto-ranging was switched on fixes the range; otherwise the meter ranges by
// itself, or holds the range of its last reading.
std::string gainText(const TUSBOPM& m) {
  const TCHRecord& r = m.chBuffer[0];
  if (r.setGain != kNoGainSent) return "Gain " + std::to_string(r.setGain);
  if (m.autoRangeState == 1) return "Auto";
  return "Gain " + std::to_string(r.gain);
}

std::string wavelengthText(const TUSBOPM& m) {
  const int w = m.chBuffer[0].waveIndex & (kWaveIndexes - 1);
  const int nm = m.waveTable[w];
  return nm > 0 ? std::to_string(nm) + " nm" : "-";
}

MeterAnswer answerOf(const MeterHealth::State& s) {
  if (s.failing || s.gone) return MeterAnswer::Lost;
  return s.reconnects > 0 ? MeterAnswer::Reconnected : MeterAnswer::Answering;
}

}  // namespace

std::vector<MeterRow> MeterRows(const DeviceRack& rack, const MeterHealth& health) {
  std::vector<MeterRow> rows;
  for (int d = 0; d < rack.USBDevices; ++d) {
    const TUSBOPM* m = rack.meter(d);
    if (!m) continue;
    MeterRow row;
    row.slot = d;
    row.description = m->deviceDesc;
    row.serial = m->serialNumberUSB;
    row.product = std::to_string(m->mfgProductID);
    row.wavelength = wavelengthText(*m);
    row.gain = gainText(*m);
    row.answer = answerOf(health.state(d));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zerin
