// The channel map: one global index per channel slot, g = meter * 24 + channel, and the
// operator's check list over it (ticked, unticked, or grayed for an absent channel).
#pragma once

#include <string>
#include <vector>

#include "rack/rack.h"

namespace zerin {

enum class CheckState { Unticked, Ticked, Grayed };

class ChannelMap {
 public:
  explicit ChannelMap(DeviceRack& rack) : rack_(rack) {}

  int totalChannels() const { return rack_.totalChannels; }
  static int meterOf(int g) { return g / kSlotsPerMeter; }
  static int channelOf(int g) { return g % kSlotsPerMeter; }
  // "Channel %d [dev:%d, ch:%d]"
  static std::string label(int g);
  // "CH%d - active" / "CH%d - disabled"
  std::string graphListLabel(int g) const;
  // "CH%d"
  static std::string seriesTitle(int g);

  bool present(int g) const;  // chStat != 0
  bool active(int g) const;   // the operator's choice
  bool inUse(int g) const { return present(g) && active(g); }
  // Measured by a cycle: ticked, and the channel exists in its meter.
  bool measured(int g) const;

  // Fills the list from the channel records (start-up).
  void Fill();
  const std::vector<CheckState>& entries() const { return entries_; }
  CheckState state(int g) const { return entries_.at(static_cast<size_t>(g)); }

  // A click has toggled entry g to `toggled`: absent channels snap back to grayed; the
  // channel's active flag follows the entry.
  void Click(int g, CheckState toggled);
  // Check All / Uncheck All: the first meter's entries only, grayed entries stay grayed.
  void CheckAll(bool ticked);
  // Check Selected / Uncheck Selected: every selected entry, grayed ones included; the active
  // flags of the first meter's channels follow.
  void CheckSelected(const std::vector<int>& selected, bool ticked);
  // Sets the entries from the active flags (after the settings restored them).
  void SyncFromRecords() { Fill(); }

 private:
  void takeActive(int g);
  DeviceRack& rack_;
  std::vector<CheckState> entries_;
};

}  // namespace zerin
