#include "simulator/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace zerin::sim {

namespace {

// Both sides raw: no echo, no line editing, no signal characters (0x03 would flush the
// input), no CR/LF translation, no software flow control.
void makeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  ::tcsetattr(fd, TCSANOW, &t);
}

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PtyMeterServer::PtyMeterServer(MeterConfig config) : meter_(std::move(config), &clock_) {
  meter_.keepLog(kLogBytes);
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  std::array<char, 128> name{};
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name.data(), name.size()) != 0) {
    const int error = errno;
    ::close(master_);
    errno = error;
    fail("pseudo-terminal set-up");
  }
  slavePath_ = name.data();
  slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    const int error = errno;
    ::close(master_);
    errno = error;
    fail("pseudo-terminal slave");
  }
  makeRaw(master_);
  makeRaw(slave_);
  thread_ = std::thread([this] { serve(); });
}

PtyMeterServer::~PtyMeterServer() { stop(); }

void PtyMeterServer::withMeter(const std::function<void(SimMeter&)>& f) {
  std::lock_guard lock(mutex_);
  f(meter_);
}

void PtyMeterServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

void PtyMeterServer::serve() {
  while (!stopping_) {
    pollfd p{master_, POLLIN, 0};
    if (!outgoing_.empty()) p.events |= POLLOUT;
    const int r = ::poll(&p, 1, 1);
    if (r > 0 && (p.revents & POLLIN)) moveHostBytes();
    if (r > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
      clock_.sleepMicros(1000);  // no host side at the moment: do not spin
    }
    moveReplyBytes();
  }
}

void PtyMeterServer::moveHostBytes() {
  std::array<uint8_t, 4096> buffer;
  const ssize_t n = ::read(master_, buffer.data(), buffer.size());
  if (n <= 0) return;
  std::lock_guard lock(mutex_);
  meter_.write(buffer.data(), static_cast<size_t>(n));
}

void PtyMeterServer::moveReplyBytes() {
  if (outgoing_.empty()) {
    std::lock_guard lock(mutex_);
    const size_t ready = meter_.available();
    if (ready == 0) return;
    outgoing_.resize(ready);
    outgoing_.resize(meter_.read(outgoing_.data(), ready));
  }
  const ssize_t n = ::write(master_, outgoing_.data(), outgoing_.size());
  if (n > 0) outgoing_.erase(outgoing_.begin(), outgoing_.begin() + n);
}

}  // namespace zerin::sim
