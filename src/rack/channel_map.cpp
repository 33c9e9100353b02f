#include "rack/channel_map.h"

#include <algorithm>
#include <cstdio>

namespace zerin {

std::string ChannelMap::label(int g) {
  char text[64];
  std::snprintf(text, sizeof text, "Channel %d [dev:%d, ch:%d]", g + 1, meterOf(g), channelOf(g));
  return text;
}

std::string ChannelMap::seriesTitle(int g) { return "CH" + std::to_string(g + 1); }

std::string ChannelMap::graphListLabel(int g) const {
  return seriesTitle(g) + (inUse(g) ? " - active" : " - disabled");
}

bool ChannelMap::present(int g) const {
  // Slots beyond the channels a meter delivers hold copies of its channel 0: not present.
  const TUSBOPM* m = rack_.meterOfSlot(g);
  const TCHRecord* r = rack_.record(g);
  return r && r->chStat != 0 && channelOf(g) < m->presentChannels();
}

bool ChannelMap::active(int g) const {
  const TCHRecord* r = rack_.record(g);
  return r && r->active;
}

bool ChannelMap::measured(int g) const {
  if (g < 0 || g >= static_cast<int>(entries_.size())) return false;
  const TUSBOPM* m = rack_.meterOfSlot(g);
  return m && entries_[g] == CheckState::Ticked && channelOf(g) <= m->numChannels;
}

void ChannelMap::Fill() {
  entries_.assign(static_cast<size_t>(std::max(0, totalChannels())), CheckState::Unticked);
  for (int g = 0; g < totalChannels(); ++g)
    entries_[g] = inUse(g)     ? CheckState::Ticked
                  : present(g) ? CheckState::Unticked
                               : CheckState::Grayed;
}

void ChannelMap::takeActive(int g) {
  if (TCHRecord* r = rack_.record(g)) r->active = entries_[g] == CheckState::Ticked;
}

void ChannelMap::Click(int g, CheckState toggled) {
  if (g < 0 || g >= static_cast<int>(entries_.size())) return;
  entries_[g] = present(g) ? toggled : CheckState::Grayed;
  takeActive(g);
}

void ChannelMap::CheckAll(bool ticked) {
  for (int g = 0; g < static_cast<int>(entries_.size()); ++g) {
    if (entries_[g] != CheckState::Grayed)
      entries_[g] = ticked ? CheckState::Ticked : CheckState::Unticked;
    takeActive(g);
  }
}

void ChannelMap::CheckSelected(const std::vector<int>& selected, bool ticked) {
  for (int g : selected) {
    if (g < 0 || g >= static_cast<int>(entries_.size())) continue;
    entries_[g] = ticked ? CheckState::Ticked : CheckState::Unticked;
    takeActive(g);
  }
}

void ChannelMap::CheckMeter(int meter, bool ticked) {
  const int first = meter * kSlotsPerMeter;
  for (int g = first; g < first + kSlotsPerMeter && g < static_cast<int>(entries_.size()); ++g) {
    if (g < 0) continue;
    if (entries_[g] != CheckState::Grayed)
      entries_[g] = ticked ? CheckState::Ticked : CheckState::Unticked;
    takeActive(g);
  }
}

CheckState ChannelMap::meterState(int meter) const {
  int ticked = 0, unticked = 0;
  const int first = meter * kSlotsPerMeter;
  for (int g = first; g < first + kSlotsPerMeter && g < static_cast<int>(entries_.size()); ++g) {
    if (g < 0) continue;
    ticked += entries_[g] == CheckState::Ticked;
    unticked += entries_[g] == CheckState::Unticked;
  }
  if (ticked > 0 && unticked > 0) return CheckState::Grayed;
  return ticked > 0 ? CheckState::Ticked : CheckState::Unticked;
}

void ChannelMap::UntickFrom(int g) {
  for (int k = std::max(0, g); k < static_cast<int>(entries_.size()); ++k) {
    if (entries_[k] == CheckState::Ticked) entries_[k] = CheckState::Unticked;
    takeActive(k);
  }
}

}  // namespace zerin
