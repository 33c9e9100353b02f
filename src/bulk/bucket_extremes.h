// The largest and smallest value of each channel over one bucket of scans, as the analysis view
// forms them: every reading of a taking-part channel converted with the first meter, relative
// to the channel's reference in relative mode, an invalid reading replaced by the last valid
// value of the channel number and counted in its nanCount, the bucket's maximum starting at
// -1000 and its minimum at +1000.
//
// On the calibrated conversion path the power of a reading on a given gain never falls when its
// corrected ADC value rises, so a bucket needs only its smallest and largest corrected value
// per gain: the scan loop does integer work only, and each bucket converts at most two readings
// per gain it met plus its last valid reading, all through the driver's own ReadPowerChannel.
// The results equal those of converting every reading to the bit. Meters on the linear path
// convert every reading.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "instruments/usbopm.h"
#include "measurement/stats.h"

namespace zerin {

struct BucketRange {
  double max = -1000;
  double min = 1000;
};

class BucketExtremes {
 public:
  // `channels`: the channels that take part, in ascending order. `references`: subtracted from
  // every value when `relative`. `lastAbsPower` and `stats` are the run's own (slots 0..23).
  BucketExtremes(TUSBOPM& meter, const std::vector<int>& channels, bool relative,
                 const std::array<double, 24>& references, std::array<double, 24>& lastAbsPower,
                 TStats& stats, bool convertEveryReading = false);

  // Adds scans first .. first + count - 1 of a record's block, in order.
  void add(const uint8_t* block, int first, int count);
  // Ends the bucket: its range per taking-part channel (in the order of `channels`).
  void finish(std::vector<BucketRange>& ranges);
  // Ends a bucket that is not drawn (the part bucket at the end of a window): its last valid
  // values and invalid counts still count. Also leaves each channel record holding the last
  // reading added, as converting every reading would.
  void settle();

  bool everyReading() const { return everyReading_; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Lane {
    int channel = 0;
    uint32_t okGains = 0;  // gains whose readings convert to a number
    std::array<int, kGains> offset{};
    std::array<uint32_t, kGains> lo{};  // corrected value << 16 | ADC value
    std::array<uint32_t, kGains> hi{};
    uint32_t lastValid = kNone;  // ADC value | gain << 16 of the last valid reading
    uint32_t invalid = 0;
    bool carried = false;  // an invalid reading came before the bucket's first valid one
    // Converting every reading: the running range.
    BucketRange range;
  };

  double power(int channel, uint32_t adc, uint32_t gain);
  void addEvery(const uint8_t* block, int first, int count);
  void resetLane(Lane& lane);

  TUSBOPM& meter_;
  bool relative_;
  std::array<double, 24> references_;
  std::array<double, 24>& lastAbsPower_;
  TStats& stats_;
  bool everyReading_;
  std::vector<Lane> lanes_;
  std::array<uint8_t, kBulkScanBytes + 1> lastScan_{};
  bool haveLastScan_ = false;
};

}  // namespace zerin
