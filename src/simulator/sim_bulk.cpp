// Bulk sampling of the simulated meter.
//
// - Bulk sampling: speed code c takes scans at config.bulkRate[c] scans per second from the
//   moment the speed byte arrives; scan k (k = 0, 1, ...) is taken at start + (k + 1) / rate.
//   Default rates for codes 0..9: off, 200, 250, 333, 500, 1000, 1250, 1666, 2000, 2500.
//   Scans wait in a buffer of 8192 scans; when it is full the oldest scan is dropped.
//   0x02 answers the 50 oldest buffered scans at once; when fewer are buffered, each missing
//   scan is sent at the moment it is taken. At the slowest default rate (200 scans/s) a block
//   requested from an empty buffer is complete 250 ms after the request, inside the host's
//   100 polls of 1 ms plus its 200 ms read time-out; the host keeps up at every default rate.
//   A speed code that starts sampling from standstill empties the buffer first; a new code
//   while sampling keeps the buffer and restarts the schedule; code 0 stops sampling and ends
//
// A bulk block follows the faults in force when 0x02 arrives: no reply leaves the scans
// buffered, a short reply loses the scans cut off.
#include <algorithm>
#include <cmath>

#include "instruments/commands.h"
#include "simulator/sim_meter.h"
#include "simulator/sim_parts.h"

namespace zerin::sim {

namespace {

constexpr size_t kFifoScans = 8192;
constexpr size_t kBlockScans = 50;
constexpr size_t kScanBytes = 72;
static_assert(kBlockScans * kScanBytes == cmd::kBulkBlockBytes);

}  // namespace

uint64_t SimMeter::scanTime(uint64_t k) const {
  return samplingStart_ + static_cast<uint64_t>(std::llround((k + 1) * 1e6 / rate_));
}

void SimMeter::sampleScan(uint64_t at, Scan& scan) {
  for (int c = 0; c < 24; ++c) {
    uint16_t adc = 0;
    uint8_t gain = 0;
    readingAt(c, at, adc, gain);
    scan[3 * c] = static_cast<uint8_t>(adc & 0xFF);
    scan[3 * c + 1] = static_cast<uint8_t>(adc >> 8);
    scan[3 * c + 2] = gain;
  }
}

void SimMeter::sendScan(const Scan& scan, uint64_t at) {
  for (uint8_t b : scan) {
    if (blockBytesLeft_ == 0) return;  // cut off by a short-reply fault
    --blockBytesLeft_;
    push(at + blockDelay_, blockGarbage_ ? spoil(b) : b);
  }
}

size_t SimMeter::bulkBuffered() {
  advance();
  return fifo_.size();
}

void SimMeter::advance() {
  const uint64_t t = now();
  babble(t);
  if (rate_ <= 0 || scanTime(nextScan_) > t) return;
  // last = one past the last scan taken by now.
  uint64_t last = static_cast<uint64_t>(std::floor((t - samplingStart_) * rate_ / 1e6));
  while (last > nextScan_ && scanTime(last - 1) > t) --last;
  while (scanTime(last) <= t) ++last;

  // Scans owed to the block in progress leave as they are taken.
  for (; nextScan_ < last && blockOwed_ > 0; ++nextScan_, --blockOwed_) {
    Scan scan;
    const uint64_t at = scanTime(nextScan_);
    sampleScan(at, scan);
    sendScan(scan, at);
  }
  if (blockOwed_ == 0) blockBytesLeft_ = 0;
  // The rest go to the buffer; when more are due than it holds, only the newest count.
  const uint64_t rest = last - nextScan_;
  if (rest > kFifoScans) {
    bulkLost_ += fifo_.size() + (rest - kFifoScans);
    fifo_.clear();
    nextScan_ = last - kFifoScans;
  }
  for (; nextScan_ < last; ++nextScan_) {
    if (fifo_.size() >= kFifoScans) {
      fifo_.pop_front();
      ++bulkLost_;
    }
    fifo_.emplace_back();
    sampleScan(scanTime(nextScan_), fifo_.back());
  }
}

void SimMeter::setSpeed(uint8_t code) {
  const uint64_t t = now();
  speed_ = code;
  const double rate = code < config_.bulkRate.size() ? config_.bulkRate[code] : 0.0;
  if (rate <= 0) {
    rate_ = 0;
    blockOwed_ = 0;
    blockBytesLeft_ = 0;
    return;
  }
  if (rate_ <= 0) fifo_.clear();
  rate_ = rate;
  samplingStart_ = t;
  nextScan_ = 0;
}

// 0x02: one bulk block of 50 scans x 24 channels x (ADC lo, ADC hi, gain).
void SimMeter::cmdBulk() {
  const bool faulty = faultApplies(0x02);
  uint64_t bytes = kBlockScans * kScanBytes;
  blockDelay_ = config_.replyDelayMicros;
  blockGarbage_ = false;
  if (const PlannedFault* planned = nextExchange()) {
    bool takesEffect = true;
    switch (planned->kind) {
      case FaultKind::NoReply:
        fired.push_back(*planned);
        return;  // nothing taken: the scans stay buffered
      case FaultKind::BridgeGone:
        bridgeGone_ = true;
        fired.push_back(*planned);
        return;
      case FaultKind::Cut:
        bytes /= 2;
        break;
      case FaultKind::Late:
        blockDelay_ += (uint64_t{hostTimeoutMs_} + 30) * 1000;
        break;
      case FaultKind::Babble:
        babbling_ = true;
        babbleNext_ = now();
        break;
      default:  // a block has no echo, and its length is the host's upper bound
        takesEffect = false;
        break;
    }
    if (takesEffect) fired.push_back(*planned);
  }
  if (faulty && faults.noReply) return;  // nothing taken: the scans stay buffered
  if (faulty) {
    if (faults.shortReplyBytes >= 0) bytes = std::min<uint64_t>(bytes, faults.shortReplyBytes);
    blockDelay_ += uint64_t{faults.lateReplyMs} * 1000;
    blockGarbage_ = faults.wrongBytes;
  }
  blockBytesLeft_ += bytes;
  const uint64_t t = now();
  const size_t ready = std::min(kBlockScans, fifo_.size());
  for (size_t i = 0; i < ready; ++i) {
    sendScan(fifo_.front(), t);
    fifo_.pop_front();
  }
  if (rate_ > 0) blockOwed_ += kBlockScans - ready;
  if (blockOwed_ == 0) blockBytesLeft_ = 0;  // the block is complete
}

// 0x48 code [data]: 0x0A speed = sampling speed; 0x2A/0x2B before a store; others are kept
// by the firmware without effect here.
void SimMeter::cmdUtility() {
  if (args_[0] == cmd::kUtilitySpeed) setSpeed(args_[1]);
}

}  // namespace zerin::sim
