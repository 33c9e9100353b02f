// Serves a simulated meter on a pseudo-terminal, so the tty bridge backend (and the link and
// driver above it) can talk to it as to a serial port at slavePath(). A background thread
// moves the host's bytes into the meter and the meter's ready reply bytes back, polling every
// millisecond on the system clock. The meter sits behind a mutex; withMeter() runs a function
// under it (faults, logs, state).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "seams/clock.h"
#include "simulator/sim_meter.h"

namespace zerin::sim {

class PtyMeterServer {
 public:
  // Opens the pseudo-terminal and starts serving. Throws std::system_error when the system
  // gives no pseudo-terminal.
  explicit PtyMeterServer(MeterConfig config = {});
  ~PtyMeterServer();
  PtyMeterServer(const PtyMeterServer&) = delete;
  PtyMeterServer& operator=(const PtyMeterServer&) = delete;

  // The device path the host opens.
  const std::string& slavePath() const { return slavePath_; }
  // The meter keeps a log of what the host sent, bounded to this many bytes (tests read it).
  static constexpr size_t kLogBytes = 1 << 16;
  // Runs `f` on the meter while the serving thread keeps off it.
  void withMeter(const std::function<void(SimMeter&)>& f);
  // Stops serving and closes both sides. Idempotent.
  void stop();
  // The device vanishes: stops serving and closes the master side, which hangs up every open
  // descriptor of the slave and removes its node.
  void hangUp() { stop(); }

 private:
  void serve();
  void moveHostBytes();
  void moveReplyBytes();

  SystemClock clock_;
  std::mutex mutex_;
  SimMeter meter_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the master never sees a hang-up between host sessions
  std::string slavePath_;
  std::vector<uint8_t> outgoing_;  // reply bytes taken from the meter, not yet written
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zerin::sim
