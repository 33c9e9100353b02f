#include "run/acquisition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "seams/pump.h"

namespace zerin {

namespace {
// The window processes messages during a cycle at most this often (in microseconds), so that
// STOP is honoured between channels without paying for an event loop pass on every slot.
constexpr uint64_t kPumpEveryMicros = 2000;
}  // namespace

std::array<double, 16 * 24> Acquisition::filledNaN() {
  std::array<double, 16 * 24> a;
  a.fill(std::numeric_limits<double>::quiet_NaN());
  return a;
}

void Acquisition::ClearNanCounts() {
  for (int c = 0; c < 24; ++c) stats[c].nanCount = 0;
}

double Acquisition::reference(int g) const {
  const TUSBOPM* m = rack_.meterOfSlot(g);
  if (!m) return 0;
  const int c = ChannelMap::channelOf(g);
  return m->calTable[m->chBuffer[c].waveIndex & 7][c].refPower;
}

void Acquisition::AcquireOnce() {
  if (beforeCycle) beforeCycle();
  const int n = sampleCount;
  const LocalDateTime now = clock().localNow();
  const std::array<TUSBOPM*, kRackSlots> asked = AskMeters();
  CollectReadouts(asked);
  BeginSample(n, now);
  for (int q = 0; q < rack_.totalChannels; ++q) {
    TUSBOPM* m = rack_.meter(ChannelMap::meterOf(q));
    if (!m || !map_.measured(q)) continue;
    TakeChannel(n, q, *m);
    const uint64_t t = clock().monotonicMicros();
    if (t - lastPumpMicros_ >= kPumpEveryMicros) {
      lastPumpMicros_ = t;
      pumpMessages();
    }
  }
  EndSample(n);
}

// The sample's time and temperature go to the table and the record.
void Acquisition::BeginSample(int n, const LocalDateTime& now) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.2d:%.2d:%.2d.%.3d", now.hour, now.minute, now.second,
                now.msec);
  // Statistics start with the numbering, whatever path started it (START, a No to "Append
  // current data?", "Reset Sample Count", "Execute one acquisition"), as the sums do.
  if (n == 0) ResetStats();
  if (table) {
    table->setTime(n, ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.msec);
  }

  // NaN when not measured or not read: the data file then leaves the field empty instead of
  // recording the conversion of a raw 0 as if it had been measured.
  TUSBOPM* meter0 = rack_.meter(0);
  double temperature = std::numeric_limits<double>::quiet_NaN();
  if (temperatureRaw_ >= 0 && meter0) {
    temperature = options.celsius ? meter0->ConvertToCelcius(temperatureRaw_)
                                  : meter0->ConvertToFarenheit(temperatureRaw_);
  }
  lastTemperature = temperature;
  if (record) record->beginSample(n, now, stamp, temperature, options.waveLengthText);
}

// Every meter of the map is asked for its channel buffer before any reply is taken, so the
// meters answer side by side; meter 0 is asked for its temperature in the same write as its
// readout when the cycle measures it. The cycle so pays one round trip, whatever the number of
// meters. A meter whose health says it must not be read is not asked (nor for its temperature).
// Returns the meters asked; their replies are settled (whole, or out of time) on return.
std::array<TUSBOPM*, kRackSlots> Acquisition::AskMeters() {
  const int total = rack_.totalChannels;
  const int meters = std::min((total + kSlotsPerMeter - 1) / kSlotsPerMeter, kRackSlots);
  std::array<TUSBOPM*, kRackSlots> asked{};
  std::array<TZYBASIC*, kRackSlots> lines{};
  for (int d = 0; d < meters; ++d) {
    TUSBOPM* m = rack_.meter(d);
    if (m && health.BeforeReadout(d)) asked[d] = m;
  }
  // A meter not yet initialised runs its initialisation on its own first, as ReadTemperature
  // does: its temperature is then read apart.
  temperatureRaw_ = -1;
  bool temperatureWithReadout = false;
  if (options.measureTemperature && asked[0]) {
    int raw = 0;
    temperatureWithReadout = asked[0]->initDone;
    if (!temperatureWithReadout && asked[0]->ReadTemperature(raw) > 0) temperatureRaw_ = raw;
  }
  // Lines that need bringing to a known state get it before any request goes out, so that
  // one line's drain cannot run out another meter's reply time-out.
  std::array<bool, kRackSlots> ready{};
  for (int d = 0; d < meters; ++d) ready[d] = asked[d] && asked[d]->ReadyLine();
  for (int d = 0; d < meters; ++d) {
    if (ready[d]) asked[d]->RequestChannelBuffer(d == 0 && temperatureWithReadout);
    lines[d] = asked[d];
  }
  TZYBASIC::AwaitReplies(lines.data(), lines.size());
  return asked;
}

// The replies taken in slot order, each judged by its own line's time-out, before the window
// may process any message (which could give a reply still on its way up); meter 0's
// temperature with its readout.
void Acquisition::CollectReadouts(const std::array<TUSBOPM*, kRackSlots>& asked) {
  for (int d = 0; d < kRackSlots; ++d) {
    if (!asked[d]) continue;
    health.AfterReadout(d, asked[d]->CollectChannelBuffer());
    int raw = 0;
    if (d == 0 && options.measureTemperature && asked[0]->CollectedTemperature(raw) > 0)
      temperatureRaw_ = raw;
  }
}

// Slot q of sample n from meter m's buffer: to the statistics, the graph, the table and the
// record, or its last valid value as a stand-in.
void Acquisition::TakeChannel(int n, int q, TUSBOPM& m) {
  const int d = ChannelMap::meterOf(q);
  const int c = ChannelMap::channelOf(q);
  // A reading the meter did not deliver this cycle (no reply, a failed transfer, a record out
  // of range) is invalid: it never converts whatever the buffer still holds.
  double p = std::numeric_limits<double>::quiet_NaN();
  if (health.Valid(d, c)) m.ReadPowerChannel(c, p);
  standIn[q] = std::isnan(p);
  if (std::isnan(p)) {
    p = lastValid[q];
    ++stats[c].nanCount;
    health.CountReplaced(d);
    if (journal) journal->standIn(n, q);
  } else {
    lastValid[q] = p;
    lastAbsPower[c] = p;
  }
  const double v = options.relative ? p - m.calTable[m.chBuffer[c].waveIndex & 7][c].refPower : p;
  if (options.showGraph && graph && !std::isnan(v)) graph->addPoint(q, n, v);
  if (table) table->setValue(n, q, v);
  if (record) record->value(q, v);
  if (!std::isnan(v)) UpdateStats(stats[q], v, n);
}

// The graph scrolls to the latest points; the record, the journal and the table close the
// sample, and the count moves on.
void Acquisition::EndSample(int n) {
  if (options.showGraph && options.scroll && graph) {
    if (options.nPoints < n) {
      graph->setBottomRange(n - options.nPoints, n);
    } else {
      graph->setBottomRange(0, n);
    }
  }
  if (record) record->endSample();
  if (journal) journal->sampleDone(n);
  if (table) table->setRowCount(n + 1);
  sampleCount = n + 1;
  if (onSample) onSample(n);
}

}  // namespace zerin
