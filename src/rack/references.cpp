#include "rack/references.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "rack/run_journal_feed.h"
#include "seams/prompts.h"
#include "seams/text_format.h"
#include "usb/delay.h"

namespace zerin {

int CaptureWaveIndex(int waveIndex) {
  if (waveIndex > 7) {
    char text[64];
    std::snprintf(text, sizeof text, "waveIndex not masked: %d", waveIndex);
    prompts().message(MsgKind::Information, MsgButtons::Ok, text);
    return waveIndex % 8;
  }
  return waveIndex;
}

namespace {
constexpr int kSettleMs = 100;
}

void TakeReferences(DeviceRack& rack, const ChannelMap& map, RunJournalFeed& feed) {
  TickDelay(kSettleMs);
  const std::vector<int> missed = CaptureReferences(rack, map);
  feed.ReferencesCaptured(missed);
  for (int d = 0; d < kRackSlots; ++d) {
    std::string slots;
    for (int g : missed)
      if (ChannelMap::meterOf(g) == d) slots += (slots.empty() ? "" : ", ") + std::to_string(g);
    if (slots.empty()) continue;
    const TUSBOPM* m = rack.meter(d);
    const std::string text =
        FormatText("Meter %d (%s, serial %s)", d, m ? m->deviceDesc.c_str() : "",
                   m ? m->serialNumberUSB.c_str() : "") +
        ": no reference captured for slot(s) " + slots +
        ", its readout failed; they keep the reference they had.";
    feed.MeterNote(d, text);
    prompts().notice(MsgKind::Warning, text);
  }
}

std::vector<int> CaptureReferences(DeviceRack& rack, const ChannelMap& map) {
  std::vector<int> missed;
  for (int g = 0; g < rack.totalChannels; ++g) {
    TUSBOPM* m = rack.meterOfSlot(g);
    if (!m) continue;
    m->GetChannelBuffer();
    if (map.state(g) != CheckState::Ticked) continue;
    const int c = ChannelMap::channelOf(g);
    double p = std::numeric_limits<double>::quiet_NaN();
    const bool arrived = m->tablesRead && m->readoutBridgeStatus == FT_OK &&
                         m->readoutRecords >= m->presentChannels() && m->recordValid[c];
    if (arrived) m->ReadPowerChannel(c, p);
    if (std::isnan(p)) {
      missed.push_back(g);
      continue;
    }
    const int w = CaptureWaveIndex(m->chBuffer[c].waveIndex);
    m->calTable[w][c].refPower = p;
  }
  return missed;
}

ReferenceCell ReferenceOf(const DeviceRack& rack, int g) {
  const TUSBOPM* m = rack.meterOfSlot(g);
  if (!m) return {};
  const int c = ChannelMap::channelOf(g);
  const int w = m->chBuffer[c].waveIndex & 7;
  return {m->waveTable[w], m->calTable[w][c].refPower};
}

int LastSlotWaveLength(const DeviceRack& rack) {
  return rack.totalChannels > 0 ? ReferenceOf(rack, rack.totalChannels - 1).waveLength : 0;
}

}  // namespace zerin
