// The largest and smallest value of each channel over one bucket of scans, as the analysis view
// forms them: every reading of a taking-part channel converted with the first meter, relative
// to the channel's reference in relative mode, an invalid reading replaced by the last valid
// value of the channel number and counted in its nanCount, the bucket's maximum starting at
// -1000 and its minimum at +1000.
//
// On the calibrated conversion path the power of a reading on a given gain never falls when its
// corrected ADC value rises, so a bucket needs only its smallest and largest corrected value
// per gain: the scans do integer work only (whole scans at a time in vector registers while
// every reading stays on its channel's gain), and each bucket converts at most two readings per
// gain it met plus its last valid reading, all through the driver's own ReadPowerChannel. The
// results equal those of converting every reading, to the bit. Meters on the linear path
// convert every reading.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bulk/block_summary.h"
#include "bulk/bucket_simd.h"
#include "instruments/usbopm.h"
#include "rack/stats.h"

namespace zerin {

struct BucketRange {
  double max = -1000;
  double min = 1000;
};

// How the readings are reduced. All give the same results; the last two are there to check
// the first and to measure it.
enum class ExtremesMethod {
  Fastest,       // vector scans where the processor has them, reading by reading otherwise
  ScalarKeys,    // the corrected value of every reading, one by one
  EveryReading,  // every reading converted
};

class BucketExtremes {
 public:
  // `channels`: the channels that take part, in ascending order. `references`: subtracted from
  // every value when `relative`. `lastAbsPower` and `stats` are the run's own (slots 0..23).
  BucketExtremes(TUSBOPM& meter, const std::vector<int>& channels, bool relative,
                 const std::array<double, 24>& references, std::array<double, 24>& lastAbsPower,
                 TStats& stats, ExtremesMethod method = ExtremesMethod::Fastest);

  // Adds scans first .. first + count - 1 of a record's block, in order.
  void add(const uint8_t* block, int first, int count);
  // Ends the bucket: its range per taking-part channel (in the order of `channels`).
  void finish(std::vector<BucketRange>& ranges);
  // Ends a bucket that is not drawn (the part bucket at the end of a window): its last valid
  // values and invalid counts still count. Also leaves each channel record holding the last
  // reading added, as converting every reading would.
  void settle();

  // Whether summaries from the min/max index can stand in for readings: the calibrated
  // conversion, and every gain 0..7 of every taking-part channel converts to a number.
  bool takesSummaries() const;
  // Whether a class of `s` (a channel's summary of a stretch) holds values on both sides of the
  // ADC value where that channel's conversion folds back: the class's smallest and largest
  // value then no longer bound its corrected values.
  bool foldsWithin(int channel, const ChannelSummary& s) const;
  // A stretch of readings of a taking-part channel, given by its summary, after those added
  // (each taking-part channel gets the summary of the same stretch before the next add).
  void addSummary(int channel, const ChannelSummary& s);
  // The same for every taking-part channel at once, from the compact form (each channel of `s`
  // that takes part must be filled).
  bool foldsWithin(const NodeSummary& s) const;
  void addSummary(const NodeSummary& s);
  // The last scan of the stretches added (for the channel records), when it came from a summary.
  void setLastScan(const uint8_t* scan);

  // Readings taken by the vector loop so far.
  int64_t vectorReadings() const { return vectorReadings_; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Lane {
    int channel = 0;
    uint32_t okGains = 0;      // gains whose readings convert to a number
    uint32_t vectorGains = 0;  // ... and that can be the current gain of the vector loop
    std::array<int, kGains> offset{};
    std::array<uint16_t, kGains> limit{};  // largest ADC value that does not fold back
    std::array<uint32_t, kGains> lo{};     // corrected value << 16 | ADC value
    std::array<uint32_t, kGains> hi{};
    uint32_t invalid = 0;
    bool carried = false;  // an invalid reading came before the bucket's first valid one
    BucketRange range;     // converting every reading: the running range
  };

  double power(int channel, uint32_t adc, uint32_t gain);
  void addEvery(const uint8_t* block, int first, int count);
  void addReading(size_t k, const uint8_t* sample);
  void flushVector(size_t k);
  void flushGain(Lane& lane, uint16_t* gain, uint16_t* min, uint16_t* max);
  void resetLane(Lane& lane);

  TUSBOPM& meter_;
  bool relative_;
  std::array<double, 24> references_;
  std::array<double, 24>& lastAbsPower_;
  TStats& stats_;
  bool everyReading_;
  bool vectors_;
  std::vector<Lane> lanes_;
  std::array<int, kMaxChannels> laneOf_{};  // lane of each channel (-1: not taking part)
  VectorLanes vector_{};
  std::array<uint8_t, kBulkScanBytes> lastScan_{};  // the last scan added
  bool haveLastScan_ = false;
  std::array<int, 3> groupLanes_{};  // taking-part channels per group of eight
  int64_t vectorReadings_ = 0;
};

}  // namespace zerin
