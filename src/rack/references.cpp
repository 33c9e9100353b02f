#include "rack/references.h"

#include <cstdio>

#include "rack/run_journal_feed.h"
#include "seams/prompts.h"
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
  CaptureReferences(rack, map);
  feed.ReferencesCaptured();
}

void CaptureReferences(DeviceRack& rack, const ChannelMap& map) {
  for (int g = 0; g < rack.totalChannels; ++g) {
    TUSBOPM* m = rack.meterOfSlot(g);
    if (!m) continue;
    m->GetChannelBuffer();
    if (map.state(g) != CheckState::Ticked) continue;
    const int c = ChannelMap::channelOf(g);
    double p = 0;
    m->ReadPowerChannel(c, p);
    const int w = CaptureWaveIndex(m->chBuffer[c].waveIndex);
    m->calTable[w][c].refPower = p;
  }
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
