// One acquisition cycle over every channel slot of the map, and the run state it keeps:
// sample number, last valid powers, statistics, the data table. The window and the headless
// mode both drive runs through this class; what they show goes through the sinks below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "rack/channel_history.h"
#include "rack/channel_map.h"
#include "rack/meter_health.h"
#include "rack/rack.h"
#include "rack/sample_table.h"
#include "rack/stats.h"
#include "seams/clock.h"
#include "storage/run_journal.h"

namespace zerin {

// Points of the live graph.
class GraphSink {
 public:
  virtual ~GraphSink() = default;
  virtual void addPoint(int slot, double x, double y) = 0;
  virtual void setBottomRange(double min, double max) = 0;
  virtual void clearSeries() = 0;
};

// The data file record of one sample.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // the sample number, date and time of the sample, its stamp "%.2d:%.2d:%.2d.%.3d", the
  // temperature in the chosen unit, and the wavelength text.
  virtual void beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                           double temperature, const std::string& waveLength) = 0;
  virtual void value(int slot, double x) = 0;
  virtual void endSample() = 0;
};

// What a cycle reads from the window's controls.
struct CycleOptions {
  bool relative = false;            // "Measure Relative Power"
  bool showGraph = true;            // "Show Graph"
  bool scroll = true;               // "Scroll"
  int nPoints = 200;                // "# of points"
  bool measureTemperature = false;  // "Measure Temperature"
  bool celsius = false;             // "Celcius" (else Fahrenheit)
  std::string waveLengthText;       // the text of "Measurement Wavelength"
};

// Keeps the channel history (sample count, last powers, statistics) of the run it takes.
class Acquisition : public ChannelHistory {
 public:
  Acquisition(DeviceRack& rack, ChannelMap& map) : health(rack), rack_(rack), map_(map) {}

  // One cycle, in the order of a live sample: time stamp; every meter's readout (and meter 0's
  // temperature) asked at once and taken; record opened; one value per measured slot; graph
  // scroll, record written, row count, sample number incremented.
  void AcquireOnce();

  // Statistics of slots 0 .. totalChannels - 1 back to their start values.
  void ResetStats() { zerin::ResetStats(stats, rack_.totalChannels); }
  // START clears the invalid-reading counts of channel numbers 0..23.
  void ClearNanCounts();
  // The reference of slot g at its channel's wave index (dBm).
  double reference(int g) const;

  CycleOptions options;
  GraphSink* graph = nullptr;
  RecordSink* record = nullptr;
  SampleTable* table = nullptr;
  // Told which values of each sample are stand-ins for readings that did not arrive.
  JournalEvents* journal = nullptr;
  // Called at the start of each cycle (the window takes over its controls' state here).
  std::function<void()> beforeCycle;
  // Called after each cycle with the sample number just taken (the window shows it, batches
  // its table and statistics redraws).
  std::function<void(int)> onSample;

  // Per slot: what stands in for an invalid reading of that slot. A meter that stops
  // answering keeps its own channels' values, never another meter's. NaN until a slot has had
  // a valid reading.
  std::array<double, 16 * 24> lastValid = filledNaN();
  // Per slot, for the cycle last taken: its value stands in for an invalid reading.
  std::array<bool, 16 * 24> standIn{};
  double lastTemperature = 0;  // in the chosen unit, of the last cycle that measured it
  // Which meters answered; a meter whose readout failed gives invalid readings for the cycle.
  MeterHealth health;

 private:
  std::array<TUSBOPM*, kRackSlots> AskMeters();
  void CollectReadouts(const std::array<TUSBOPM*, kRackSlots>& asked);
  void BeginSample(int n, const LocalDateTime& now);
  void TakeChannel(int n, int q, TUSBOPM& m);
  void EndSample(int n);
  static std::array<double, 16 * 24> filledNaN();
  DeviceRack& rack_;
  ChannelMap& map_;
  uint64_t lastPumpMicros_ = 0;
  int temperatureRaw_ = -1;  // meter 0's raw temperature of this cycle; -1: not read
};

}  // namespace zerin
