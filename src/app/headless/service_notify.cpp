#include "app/headless/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zerin {

ServiceNotifier::ServiceNotifier(const Environment& env) {
  const std::string path = env("NOTIFY_SOCKET");
  // A path in the file system, or "@name" in the abstract namespace.
  if (!path.empty() && (path[0] == '/' || path[0] == '@') &&
      path.size() < sizeof(sockaddr_un::sun_path))
    socket_ = path;
  const std::string pid = env("WATCHDOG_PID");
  const std::string usec = env("WATCHDOG_USEC");
  if (!usec.empty() && (pid.empty() || std::strtoll(pid.c_str(), nullptr, 10) == getpid()))
    watchdogMs_ = std::strtoull(usec.c_str(), nullptr, 10) / 1000;
}

ServiceNotifier::~ServiceNotifier() {
  if (fd_ >= 0) close(fd_);
}

bool ServiceNotifier::send(const std::string& message) {
  if (socket_.empty()) return false;
  if (fd_ < 0) fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_.data(), socket_.size());
  if (socket_[0] == '@') address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_.size() +
                                             (socket_[0] == '@' ? 0 : 1));
  // Never waits: a manager that does not take the message (its queue full) must not hold up a
  // cycle; a lost "alive" is made good by the next one.
  return ::sendto(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr*>(&address),
                  length) == static_cast<ssize_t>(message.size());
}

void ServiceNotifier::ready(const std::string& text) { send("READY=1\nSTATUS=" + text); }

void ServiceNotifier::status(const std::string& text) { send("STATUS=" + text); }

void ServiceNotifier::stopping(const std::string& text) { send("STOPPING=1\nSTATUS=" + text); }

void ServiceNotifier::alive(uint64_t nowMs) {
  if (watchdogMs_ == 0) return;
  const uint64_t every = std::min<uint64_t>(1000, watchdogMs_ / 4);
  if (aliveSent_ && nowMs - lastAliveMs_ < every) return;
  if (send("WATCHDOG=1")) {
    aliveSent_ = true;
    lastAliveMs_ = nowMs;
  }
}

}  // namespace zerin
