#include "store/run_feed.h"

#include <limits>

#include "rack/channel_map.h"
#include "store/store_text.h"

namespace zerin {

StoreRunFeed::StoreRunFeed(RunStoreInput& store, const Acquisition& acquisition, DeviceRack& rack,
                           const ChannelMap& map)
    : store_(store), acq_(acquisition), rack_(rack), map_(map) {}

std::string StoreRunFeed::now() const {
  return StoreTimeText(clock().localNow(), CurrentUtcOffsetSeconds());
}

std::string StoreRunFeed::runStarted(const std::string& mode, int64_t periodMs, bool relative,
                                     const std::string& comment) {
  RunStoreInput::RunStart run;
  run.at = now();
  run.mode = mode;
  run.periodMs = periodMs;
  run.relative = relative;
  run.comment = comment;
  slots_.clear();
  position_.assign(static_cast<size_t>(kRackSlots * kSlotsPerMeter), -1);
  for (int g = 0; g < rack_.totalChannels; ++g) {
    if (!map_.measured(g)) continue;
    position_[static_cast<size_t>(g)] = static_cast<int>(slots_.size());
    slots_.push_back(g);
  }
  run.measuredSlots = slots_;
  for (int d = 0; d < rack_.USBDevices; ++d) {
    const TUSBOPM* m = rack_.meter(d);
    if (!m) continue;
    StoreMeter meter;
    meter.slot = d;
    meter.description = m->deviceDesc;
    meter.serial = m->serialNumberUSB;
    meter.product = m->mfgProductID;
    meter.firmware = std::to_string(m->mfgFWRevision);
    meter.waveLength = m->waveTable[m->chBuffer[0].waveIndex & 7];
    meter.gain = m->autoRangeState ? -1 : m->chBuffer[0].gain;
    run.meters.push_back(std::move(meter));
  }
  const int replaced = store_.runStarted(run);
  inRun_ = true;
  referenceCaptured();
  return replaced > 0 ? StoreTextNote(replaced) : std::string();
}

void StoreRunFeed::referenceCaptured() {
  if (!inRun_) return;
  std::vector<double> values;
  values.reserve(slots_.size());
  for (int g : slots_) values.push_back(acq_.reference(g));
  store_.referenceCaptured(now(), values);
}

void StoreRunFeed::event(const std::string& kind, const std::string& text) {
  if (inRun_) store_.event(now(), kind, text);
}

void StoreRunFeed::runEnded(const std::string& how) {
  if (!inRun_) return;
  store_.runEnded(now(), how);
  inRun_ = false;
}

void StoreRunFeed::beginSample(int sample, const LocalDateTime& when, const std::string& stamp,
                               double temperature, const std::string& waveLength) {
  if (next) next->beginSample(sample, when, stamp, temperature, waveLength);
  sample_.number = sample;
  char at[kStoreTimeSize];
  FormatStoreTime(when, CurrentUtcOffsetSeconds(), at);
  sample_.at.assign(at);  // into the room it has, as the lists below
  sample_.temperature = temperature;
  sample_.values.assign(slots_.size(), std::numeric_limits<double>::quiet_NaN());
  // A slot of the run that gets no value this sample has nothing measured to show.
  sample_.standIn.assign(slots_.size(), 1);
}

void StoreRunFeed::value(int slot, double x) {
  if (next) next->value(slot, x);
  if (slot < 0 || static_cast<size_t>(slot) >= position_.size()) return;
  const int at = position_[static_cast<size_t>(slot)];
  if (at < 0) return;
  sample_.values[static_cast<size_t>(at)] = x;
  sample_.standIn[static_cast<size_t>(at)] = acq_.standIn[static_cast<size_t>(slot)];
}

void StoreRunFeed::endSample() {
  if (next) next->endSample();
  if (inRun_) store_.sample(sample_);
}

}  // namespace zerin
