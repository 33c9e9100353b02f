#include "simulator/sim_bridge.h"

#include <cstdio>

#include "seams/clock.h"

namespace zerin {

size_t SimBridge::add(const sim::MeterConfig& config) {
  configs_.push_back(config);
  devices_.push_back(SimDevice{std::make_shared<sim::SimMeter>(config)});
  return devices_.size() - 1;
}

void SimBridge::unplug(size_t i) {
  devices_.at(i).present = false;
  for (auto& [h, o] : handles_)
    if (o.device == i) o.dead = true;
}

void SimBridge::plugBack(size_t i) {
  SimDevice& d = devices_.at(i);
  d.meter = std::make_shared<sim::SimMeter>(configs_.at(i));
  d.present = true;
}

void SimBridge::replugDue() {
  const uint64_t now = clock().monotonicMicros();
  for (size_t i = 0; i < devices_.size(); ++i) {
    SimDevice& d = devices_[i];
    if (d.replugAtMicros == 0 || now < d.replugAtMicros) continue;
    d.replugAtMicros = 0;
    plugBack(i);
  }
}

SimDevice* SimBridge::listed(uint32_t index, size_t* number) {
  replugDue();
  uint32_t k = 0;
  for (size_t i = 0; i < devices_.size() && i < kMaxDevices; ++i) {
    if (!devices_[i].present) continue;
    if (k++ == index) {
      if (number) *number = i;
      return &devices_[i];
    }
  }
  return nullptr;
}

SimBridge::Open* SimBridge::find(FT_HANDLE h) {
  auto it = handles_.find(h);
  return it == handles_.end() ? nullptr : &it->second;
}

sim::SimMeter* SimBridge::meterOf(FT_HANDLE h) {
  Open* o = find(h);
  return o ? devices_[o->device].meter.get() : nullptr;
}

FT_STATUS SimBridge::deviceCount(uint32_t& count) {
  count = 0;
  while (listed(count)) ++count;
  return FT_OK;
}

FT_STATUS SimBridge::serialNumber(uint32_t index, std::string& text) {
  SimDevice* d = listed(index);
  if (!d) return FT_DEVICE_NOT_FOUND;
  if (d->heldByOther) return FT_DEVICE_NOT_OPENED;
  text = d->meter->config().serialNumber;
  return FT_OK;
}

FT_STATUS SimBridge::description(uint32_t index, std::string& text) {
  SimDevice* d = listed(index);
  if (!d) return FT_DEVICE_NOT_FOUND;
  if (d->heldByOther) return FT_DEVICE_NOT_OPENED;
  text = d->meter->config().description;
  return FT_OK;
}

FT_STATUS SimBridge::open(uint32_t index, FT_HANDLE& handle) {
  size_t number = 0;
  SimDevice* d = listed(index, &number);
  if (!d) return FT_DEVICE_NOT_FOUND;
  if (d->heldByOther || d->noPermission) return FT_DEVICE_NOT_OPENED;
  for (const auto& [h, o] : handles_)
    if (o.device == number && !o.dead) return FT_DEVICE_NOT_OPENED;  // one owner at a time
  handle = next_++;
  handles_[handle] = Open{number};
  return FT_OK;
}

FT_STATUS SimBridge::close(FT_HANDLE handle) {
  return handles_.erase(handle) ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS SimBridge::purge(FT_HANDLE handle, uint32_t mask) {
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->dead) return FT_IO_ERROR;
  sim::SimMeter& m = *devices_[o->device].meter;
  if (mask & FT_PURGE_RX) m.purgeReplies();
  if (mask & FT_PURGE_TX) m.purgeCommands();
  return FT_OK;
}

FT_STATUS SimBridge::setLatencyTimer(FT_HANDLE handle, uint8_t ms) {
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->dead) return FT_IO_ERROR;
  if (devices_[o->device].lockedLatencyMs > 0) return FT_IO_ERROR;
  o->latencyMs = ms;
  devices_[o->device].meter->setLatencyTimer(ms);
  return FT_OK;
}

DeviceState SimBridge::deviceState(uint32_t index) {
  DeviceState state;
  size_t number = 0;
  SimDevice* d = listed(index, &number);
  if (!d) {
    state.access = DeviceAccess::Missing;
    return state;
  }
  state.node = "simulated meter " + std::to_string(number);
  state.latencyMs = 16;  // the bridge's own default until someone sets it
  for (const auto& [h, o] : handles_)
    if (o.device == number && !o.dead) state.latencyMs = o.latencyMs;
  if (d->lockedLatencyMs > 0) state.latencyMs = d->lockedLatencyMs;
  state.latencyWritable = d->lockedLatencyMs == 0;
  if (d->noPermission) {
    state.access = DeviceAccess::NoPermission;
    state.advice = "join the group \"dialout\"";
  } else if (d->heldByOther) {
    state.access = DeviceAccess::InUse;
    state.holder = "another program";
  }
  return state;
}

FT_STATUS SimBridge::setTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->dead) return FT_IO_ERROR;
  o->readTimeoutMs = readMs;
  o->writeTimeoutMs = writeMs;
  devices_[o->device].meter->setHostTimeout(readMs);
  return FT_OK;
}

FT_STATUS SimBridge::queueStatus(FT_HANDLE handle, uint32_t& rxBytes) {
  rxBytes = 0;
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->dead) return FT_IO_ERROR;
  rxBytes = static_cast<uint32_t>(devices_[o->device].meter->available());
  return FT_OK;
}

FT_STATUS SimBridge::read(FT_HANDLE handle, uint8_t* buffer, uint32_t n, uint32_t& got) {
  got = 0;
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  SimDevice& d = devices_[o->device];
  if (o->dead) return FT_IO_ERROR;
  if (d.failReads > 0) {
    --d.failReads;
    return FT_IO_ERROR;
  }
  // Like the bridge library: returns when n bytes arrived or the read time-out passed.
  Clock& c = clock();
  const uint64_t end = c.monotonicMicros() + uint64_t{o->readTimeoutMs} * 1000;
  for (;;) {
    got += static_cast<uint32_t>(d.meter->read(buffer + got, n - got));
    if (got >= n || c.monotonicMicros() >= end) break;
    c.sleepMicros(std::min<uint64_t>(1000, end - c.monotonicMicros()));
  }
  return FT_OK;
}

FT_STATUS SimBridge::write(FT_HANDLE handle, const uint8_t* buffer, uint32_t n, uint32_t& written) {
  written = 0;
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  SimDevice& d = devices_[o->device];
  if (o->dead) return FT_IO_ERROR;
  if (d.failWrites > 0) {
    --d.failWrites;
    return FT_IO_ERROR;
  }
  d.meter->write(buffer, n);
  written = n;
  if (d.meter->takeBridgeGone()) {
    unplug(o->device);
    d.replugAtMicros = clock().monotonicMicros() + kReplugMs * 1000;
  }
  return FT_OK;
}

std::vector<sim::MeterConfig> simulatedRack(int n) {
  static const char* const kDescriptions[] = {"Elmar", "Fenwa", "Gorsk", "Lorvo"};
  std::vector<sim::MeterConfig> rack;
  for (int i = 0; i < n; ++i) {
    sim::MeterConfig c;
    c.description = kDescriptions[i % 4];
    char serial[16];
    std::snprintf(serial, sizeof serial, "ZR%06d", 1001 + i);
    c.serialNumber = serial;
    c.mfgSerial = static_cast<uint16_t>(1001 + i);
    // Elmar and Fenwa bridges carry calibrated 420-class meters, Gorsk a 1260 on the linear
    // conversion, Lorvo a 445.
    static const uint8_t kModuleIds[] = {12, 13, 17, 12};
    static const uint16_t kProducts[] = {420, 420, 1260, 445};
    c.moduleId = kModuleIds[i % 4];
    c.productId = kProducts[i % 4];
    c.noiseKey = static_cast<uint32_t>(1 + i);
    for (int ch = 0; ch < 24; ++ch) {
      c.channelSignals[ch].kind = sim::SignalKind::Constant;
      c.channelSignals[ch].levelDbm = -10.0 - ch - 2.0 * i;
      c.channelSignals[ch].noiseDb = 0.05;
    }
    rack.push_back(c);
  }
  return rack;
}

bool planFaults(SimBridge& bridge, const std::vector<sim::RackFault>& faults, std::string& error) {
  for (const sim::RackFault& f : faults) {
    if (f.meter < 0 || static_cast<size_t>(f.meter) >= bridge.size()) {
      error = "--simulate-faults: there is no simulated meter " + std::to_string(f.meter);
      return false;
    }
    bridge.meter(static_cast<size_t>(f.meter)).plan.push_back(f.fault);
  }
  return true;
}

}  // namespace zerin
