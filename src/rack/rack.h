// The device rack: the meters the operator picked, opened in selection order. Meter 0 is the
// reference meter for the wavelength, temperature, remote mode, gain and autorange.
// Plain run logic: status lines go to a memo callback, messages through the prompts seam.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/usbopm.h"

namespace zerin {

constexpr int kRackSlots = 16;
constexpr int kSlotsPerMeter = 24;

// Told when no meter was chosen or none answers: the operator's ways to one.
inline constexpr const char* kNoMeterText = "NO valid module selected";
inline constexpr const char* kNoMeterHelpText =
    "No meter is open. Attach a meter through its USB bridge; if one is attached, check that "
    "this user may open it with zerin-probe --diagnose; or start the program with --simulate "
    "to work with simulated meters.";
// The two together, as one message.
std::string NoMeterMessage();

// What the selection dialog hands back: the bridge device indexes of the ticked entries.
struct DeviceSelection {
  int usbDevices = 0;
  std::vector<int> selection;
};

class DeviceRack {
 public:
  using Memo = std::function<void(const std::string&)>;

  enum class OpenResult {
    Opened,      // at least one meter is open
    NoneOpened,  // every selected device was refused as unsupported
    Fatal,       // the program must end (its message was shown)
  };

  DeviceRack() = default;
  ~DeviceRack();
  DeviceRack(const DeviceRack&) = delete;
  DeviceRack& operator=(const DeviceRack&) = delete;

  // Opens every selected device into the rack, appending status lines to `memo`. The bridges
  // are opened first; then each meter's initialisation (with its settling pauses), tables and
  // first readout run on a thread of its own when the bridge lets handles work side by side
  // and openInParallel is set, else one meter after the other. Either way the status lines,
  // messages and fatal checks come in selection order, as if each meter had been opened in
  // turn; the window's messages are processed on this thread only.
  OpenResult OpenDevices(const DeviceSelection& selection, const Memo& memo);
  bool openInParallel = true;
  // Closes every meter (their handles go back to the link).
  void CloseAll();
  // A meter with no bridge behind it (its tables filled from elsewhere, e.g. those kept beside
  // a bulk file) as the rack's next meter; false when the rack is full.
  bool AddOfflineMeter(std::unique_ptr<TUSBOPM> meter);

  static bool supportedDescription(const std::string& description);
  static bool acceptedModuleId(int id);

  TUSBOPM* meter(int slot) const { return slot >= 0 && slot < kRackSlots ? USBopm[slot] : nullptr; }
  TUSBOPM* meterOfSlot(int g) const { return meter(g / kSlotsPerMeter); }
  TCHRecord* record(int g) const;

  // Wavelength choice: the entries of the meter opened last ("%d" nm of each non-zero entry of
  // its table, in order); the item index is used as the wave index.
  std::vector<int> waveLengthList;
  int waveLengthSelected = -1;

  // Controls acting on the rack.
  void SetWaveIndexAll(int k);            // every channel of meter 0
  void SetGainAll(int gain);              // every channel of meter 0
  void AutoRange();                       // meter 0: autorange on every channel, then one readout
  void Remote(bool on);                   // meter 0
  void Backlight(bool on);                // every meter
  std::vector<std::string> SystemInfo();  // lines "name,value" and "Ch %d: FW %d"

  TUSBOpmRack USBopm{};
  int USBDevices = 0;
  int activeOPM = -1;
  // Slots of the channel map: 24 per open meter (absent channels included), so that every
  // present channel of every open meter has a slot below it.
  int totalChannels = 0;

 private:
  struct Opening;
  static void OpenBridge(Opening& o);
  static void BringUp(Opening& o);
  using Openings = std::vector<std::unique_ptr<Opening>>;
  // Every opened meter's own work, side by side on threads of their own where the bridge allows.
  void BringUpAll(Openings& openings) const;
  // What opening the `i`th selected device found, told; a meter that opened takes `slot`.
  enum class Admitted { Skipped, Taken, Fatal };
  Admitted Admit(Opening& o, int i, int slot, const Memo& memo);
  std::array<std::unique_ptr<TUSBOPM>, kRackSlots> owned_;
};

}  // namespace zerin
