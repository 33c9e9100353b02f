// Messages to the service manager that started the program (systemd's notify protocol): one
// datagram of "KEY=VALUE" lines to the socket $NOTIFY_SOCKET names. Without that variable (a run
// from a terminal) nothing is sent. A unit with WatchdogSec restarts the program when the
// "alive" messages stop: they are sent from the acquisition cycle, so a stalled cycle is caught.
#pragma once

#include <cstdint>
#include <string>

#include "storage/program_paths.h"

namespace zerin {

class ServiceNotifier {
 public:
  // Reads NOTIFY_SOCKET, and WATCHDOG_USEC with WATCHDOG_PID (the watchdog is ours only when
  // WATCHDOG_PID is unset or names this process).
  explicit ServiceNotifier(const Environment& env = processEnvironment);
  ~ServiceNotifier();
  ServiceNotifier(const ServiceNotifier&) = delete;
  ServiceNotifier& operator=(const ServiceNotifier&) = delete;

  bool active() const { return !socket_.empty(); }
  // The watchdog's time-out in milliseconds; 0 when there is none.
  uint64_t watchdogMs() const { return watchdogMs_; }

  // Start-up is done: the service runs.
  void ready(const std::string& status);
  // A line for `systemctl status`.
  void status(const std::string& text);
  // The program is ending, and why.
  void stopping(const std::string& status);
  // Alive at `nowMs` (a monotonic clock): sent when a quarter of the watchdog's time-out (at
  // most a second) has passed since the last one.
  void alive(uint64_t nowMs);

  // Sends `message` as it stands; false when there is no socket or the send failed.
  bool send(const std::string& message);

 private:
  std::string socket_;
  uint64_t watchdogMs_ = 0;
  bool aliveSent_ = false;
  uint64_t lastAliveMs_ = 0;
  int fd_ = -1;
};

}  // namespace zerin
