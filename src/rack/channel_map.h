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
  // Check All / Uncheck All: every meter's entries; grayed entries stay grayed.
  void CheckAll(bool ticked);
  // Check Selected / Uncheck Selected: every selected entry, grayed ones included. The active
  // flag of each entry follows it, on every meter.
  void CheckSelected(const std::vector<int>& selected, bool ticked);
  // The tick box of one meter: its entries, grayed ones staying grayed.
  void CheckMeter(int meter, bool ticked);
  // How one meter's present entries stand: all ticked, none ticked, or some (Grayed). A meter
  // without a present channel is Unticked.
  CheckState meterState(int meter) const;
  // A typed choice of channel numbers such as "1-24,49-72": exactly those present channels are
  // ticked and every other present channel unticked. False, with the reason in `error` and the
  // list untouched, for a malformed list or a number outside 1..totalChannels().
  bool ChooseList(const std::string& text, std::string& error);
  // The ticked entries as such a list, ranges joined: "1-24,49-72" ("" when none).
  std::string tickedList() const;
  // Unticks every entry from slot `g` on (the channels that do not fit a sheet).
  void UntickFrom(int g);
  // Sets the entries from the active flags (after the settings restored them).
  void SyncFromRecords() { Fill(); }

 private:
  void takeActive(int g);
  DeviceRack& rack_;
  std::vector<CheckState> entries_;
};

// Channel numbers typed as "1-24,49-72" (1..total) into `chosen` (0-based slots, `total`
// entries); false, with the reason in `error`, for a malformed list or a number outside the rack.
bool ParseChannelNumbers(const std::string& text, int total, std::vector<bool>& chosen,
                         std::string& error);

}  // namespace zerin
