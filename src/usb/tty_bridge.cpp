#include "usb/tty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "usb/port_permission.h"

namespace zerin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPortPrefix = "ttyUSB";
constexpr std::string_view kFtdiVendor = "0403";

// First line of a sysfs attribute without its line end; empty when it cannot be read.
std::string readAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

// The number of a "ttyUSBn" name, or -1 for any other name.
long portNumber(std::string_view name) {
  if (!name.starts_with(kPortPrefix) || name.size() == kPortPrefix.size()) return -1;
  long number = -1;
  const char* first = name.data() + kPortPrefix.size();
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  return error == std::errc() && end == last ? number : -1;
}

// The USB device folder above a port folder: the nearest one holding idVendor.
fs::path usbDeviceFolder(const fs::path& portFolder) {
  std::error_code ec;
  fs::path folder = portFolder;
  for (int level = 0; level < 4 && !folder.empty(); ++level) {
    if (fs::exists(folder / "idVendor", ec)) return folder;
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return {};
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int openNode(const std::string& node) {
  int fd;
  do {
    fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FT_STATUS openFailure(int error) {
  return error == ENOENT || error == ENODEV || error == ENXIO ? FT_DEVICE_NOT_FOUND
                                                              : FT_DEVICE_NOT_OPENED;
}

// The line settings. The meters' bridges are FIFO-type (FT245 family): they pass bytes between
// USB and the meter's controller at USB speed, and the line rate means nothing to them (the
// vendor's library is never asked to set one). The same port may instead be a UART-type bridge
// (FT232R, FT232H, a bench adapter) wired to a meter's serial port; for that one the settings
// below are the line: raw 8 data bits, no parity, one stop bit, no flow control (neither
// RTS/CTS nor XON/XOFF: the replies are binary), no modem control, and 921 600 baud by default,
// the fastest standard rate every FTDI UART runs within 0.2 %, so a 96-byte channel readout
// spends about 1 ms on the line (115 200 baud would take 8 ms). Such a meter's UART must be
// set to the same (or the rate given with --line-rate). Failures are ignored: the node may be
// no tty at all.
void makeRaw(int fd, speed_t rate) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: no data reads EAGAIN, a hang-up reads 0
  t.c_cc[VTIME] = 0;
  termios fast = t;
  if (::cfsetispeed(&fast, rate) == 0 && ::cfsetospeed(&fast, rate) == 0 &&
      ::tcsetattr(fd, TCSANOW, &fast) == 0) {
    return;
  }
  ::tcsetattr(fd, TCSANOW, &t);
}

struct LineRate {
  int baud;
  speed_t code;
};
constexpr LineRate kLineRates[] = {
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {921600, B921600}, {1000000, B1000000}, {2000000, B2000000}, {3000000, B3000000},
};

speed_t rateCode(int baud) {
  for (const LineRate& r : kLineRates)
    if (r.baud == baud) return r.code;
  return B0;
}

// The number in a sysfs attribute, -1 when there is none.
int attributeNumber(const fs::path& file) {
  std::string text = readAttribute(file);
  text.erase(0, text.find_first_not_of(" \t"));
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// The letter the vendor's library gives port `interfaceFolder` of a bridge with several: "A"
// for interface 0, "B" for 1, ...; empty for a single-port bridge.
std::string interfaceLetter(const fs::path& deviceFolder, const fs::path& interfaceFolder) {
  if (attributeNumber(deviceFolder / "bNumInterfaces") <= 1) return {};
  const std::string text = readAttribute(interfaceFolder / "bInterfaceNumber");
  int number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
  if (error != std::errc() || number < 0 || number > 25) return {};
  return std::string(1, static_cast<char>('A' + number));
}

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, rounded up, at least 0.
int millisLeft(SteadyClock::time_point deadline) {
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Polls one descriptor; returns its revents (0 on time-out), or -1 with errno set.
int pollOne(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? -1 : p.revents;
}

}  // namespace

bool parsePortArgument(std::string_view text, ExplicitPort& port, std::string& error) {
  const auto bad = [&](std::string_view what) {
    error = "--port \"" + std::string(text) + "\" " + std::string(what);
    return false;
  };
  const size_t last = text.rfind(':');
  const size_t middle = last == std::string_view::npos || last == 0 ? std::string_view::npos
                                                                    : text.rfind(':', last - 1);
  if (middle == std::string_view::npos) return bad("is not PATH:DESCRIPTION:SERIAL");
  ExplicitPort parsed{std::string(text.substr(0, middle)),
                      std::string(text.substr(middle + 1, last - middle - 1)),
                      std::string(text.substr(last + 1))};
  if (parsed.path.empty()) return bad("has no device path (PATH:DESCRIPTION:SERIAL)");
  if (parsed.description.empty()) return bad("has no description (PATH:DESCRIPTION:SERIAL)");
  if (parsed.serial.empty()) return bad("has no serial number (PATH:DESCRIPTION:SERIAL)");
  port = std::move(parsed);
  return true;
}

TtyBridge::TtyBridge(std::string sysRoot, std::vector<ExplicitPort> explicitPorts,
                     std::string devDir, HolderFolders holderFolders)
    : sysRoot_(std::move(sysRoot)),
      explicitPorts_(std::move(explicitPorts)),
      devDir_(std::move(devDir)),
      holders_(std::move(holderFolders)) {}

bool TtyBridge::lineRateKnown(int baud) { return rateCode(baud) != B0; }

bool TtyBridge::setLineRate(int baud) {
  if (!lineRateKnown(baud)) return false;
  lineRate_ = baud;
  return true;
}

TtyBridge::~TtyBridge() {
  for (auto& [handle, o] : open_) ::close(o.fd);
}

void TtyBridge::scan() {
  std::vector<std::pair<long, Port>> found;
  std::error_code ec;
  // Ports may come and go while the folder is read: no step of the walk throws.
  for (fs::directory_iterator it(fs::path(sysRoot_) / "bus/usb-serial/devices",
                                 fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    const long number = portNumber(name);
    if (number < 0) continue;
    std::error_code linkError;
    const fs::path portFolder = fs::canonical(entry.path(), linkError);
    if (linkError) continue;
    const fs::path device = usbDeviceFolder(portFolder);
    if (device.empty() || !sameText(readAttribute(device / "idVendor"), kFtdiVendor)) continue;
    fs::path latency = portFolder / "latency_timer";
    if (!fs::exists(latency, linkError) &&
        fs::exists(portFolder.parent_path() / "latency_timer", linkError)) {
      latency = portFolder.parent_path() / "latency_timer";
    }
    const std::string letter = interfaceLetter(device, portFolder.parent_path());
    std::string description = readAttribute(device / "product");
    if (!letter.empty()) description += " " + letter;
    found.push_back({number, Port{(fs::path(devDir_) / name).string(), std::move(description),
                                  readAttribute(device / "serial") + letter, latency.string()}});
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  ports_.clear();
  for (auto& [number, p] : found) ports_.push_back(std::move(p));
  for (const auto& e : explicitPorts_) ports_.push_back(Port{e.path, e.description, e.serial, {}});
  scanned_ = true;
}

const std::vector<TtyBridge::Port>& TtyBridge::ports() {
  if (!scanned_) scan();
  return ports_;
}

const TtyBridge::Port* TtyBridge::port(uint32_t index) {
  const auto& list = ports();
  return index < list.size() ? &list[index] : nullptr;
}

FT_STATUS TtyBridge::deviceCount(uint32_t& count) {
  scan();
  count = static_cast<uint32_t>(ports_.size());
  return FT_OK;
}

bool TtyBridge::heldHere(const std::string& node) const {
  struct stat s {};
  const bool known = ::stat(node.c_str(), &s) == 0;
  return std::any_of(open_.begin(), open_.end(), [&](const auto& entry) {
    const Open& o = entry.second;
    return o.node == node || (known && o.device == s.st_dev && o.inode == s.st_ino);
  });
}

std::string TtyBridge::holder(const std::string& node) {
  return heldHere(node) ? std::string() : holders_.find(node);
}

DeviceState TtyBridge::deviceState(uint32_t index) {
  DeviceState state;
  const Port* p = port(index);
  if (!p) {
    state.access = DeviceAccess::Missing;
    return state;
  }
  state.node = p->node;
  if (!p->latencyTimer.empty()) {
    state.latencyMs = attributeNumber(p->latencyTimer);
    state.latencyWritable = ::access(p->latencyTimer.c_str(), W_OK) == 0;
  }
  struct stat s {};
  if (::stat(p->node.c_str(), &s) != 0) {
    state.access = DeviceAccess::Missing;
    return state;
  }
  state.holder = holder(p->node);
  if (!heldHere(p->node) && !MayOpenPort(p->node)) {
    state.access = DeviceAccess::NoPermission;
    state.advice = PermissionAdvice(p->node);
  } else if (!state.holder.empty()) {
    state.access = DeviceAccess::InUse;
    state.advice = "close that program, or choose another device";
  }
  return state;
}

// The texts come from sysfs (or the command line), so listing opens nothing. Those of a port
// another program holds are not given, as the vendor's library gives none for a device open
// elsewhere; a port this user may not open lists normally (deviceState says why it won't open).
FT_STATUS TtyBridge::listingText(uint32_t index, std::string& text, bool serial) {
  const Port* p = port(index);
  if (!p) return FT_DEVICE_NOT_FOUND;
  struct stat s {};
  if (::stat(p->node.c_str(), &s) != 0) return FT_DEVICE_NOT_FOUND;
  if (!holder(p->node).empty()) return FT_DEVICE_NOT_OPENED;
  text = serial ? p->serial : p->description;
  return FT_OK;
}

FT_STATUS TtyBridge::serialNumber(uint32_t index, std::string& text) {
  return listingText(index, text, true);
}

FT_STATUS TtyBridge::description(uint32_t index, std::string& text) {
  return listingText(index, text, false);
}

FT_STATUS TtyBridge::open(uint32_t index, FT_HANDLE& handle) {
  handle = 0;
  const Port* p = port(index);
  if (!p) return FT_DEVICE_NOT_FOUND;
  // A port another program talks to is not touched: opening it would disturb that program.
  if (!holder(p->node).empty()) return FT_DEVICE_NOT_OPENED;
  const int fd = openNode(p->node);
  if (fd < 0) return openFailure(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return FT_DEVICE_NOT_OPENED;  // another program (or another handle of ours) holds it
  }
  Open o;
  o.fd = fd;
  o.node = p->node;
  o.latencyTimer = p->latencyTimer;
  struct stat s {};
  if (::fstat(fd, &s) == 0) {
    o.device = s.st_dev;
    o.inode = s.st_ino;
  }
  o.tty = ::isatty(fd) == 1;
  if (o.tty) {
    ::ioctl(fd, TIOCEXCL);
    makeRaw(fd, rateCode(lineRate_));
  }
  while (nextHandle_ == 0 || open_.count(nextHandle_)) ++nextHandle_;
  handle = nextHandle_++;
  open_.emplace(handle, std::move(o));
  return FT_OK;
}

FT_STATUS TtyBridge::close(FT_HANDLE handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return FT_INVALID_HANDLE;
  ::close(it->second.fd);
  open_.erase(it);
  return FT_OK;
}

TtyBridge::Open* TtyBridge::find(FT_HANDLE handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

FT_STATUS TtyBridge::lost(Open& o) {
  o.gone = true;
  return FT_IO_ERROR;
}

FT_STATUS TtyBridge::purge(FT_HANDLE handle, uint32_t mask) {
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->gone) return FT_IO_ERROR;
  const bool rx = mask & FT_PURGE_RX;
  const bool tx = mask & FT_PURGE_TX;
  if (!o->tty || (!rx && !tx)) return FT_OK;
  if (::tcflush(o->fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) != 0) return lost(*o);
  return FT_OK;
}

FT_STATUS TtyBridge::setLatencyTimer(FT_HANDLE handle, uint8_t ms) {
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->gone) return FT_IO_ERROR;
  if (o->latencyTimer.empty()) return FT_OK;  // a port without sysfs: nothing to set
  // A timer at or below the one asked for is kept: it only makes replies come sooner, and the
  // udev rule sets 1 ms at plug-in on ports that users may not write.
  const int now = attributeNumber(o->latencyTimer);
  if (now >= 1 && now <= ms) return FT_OK;
  const int fd = ::open(o->latencyTimer.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FT_OTHER_ERROR : FT_IO_ERROR;
  const std::string text = std::to_string(ms) + "\n";
  const ssize_t n = ::write(fd, text.data(), text.size());
  const bool closed = ::close(fd) == 0;
  return n == static_cast<ssize_t>(text.size()) && closed ? FT_OK : FT_IO_ERROR;
}

FT_STATUS TtyBridge::setTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->gone) return FT_IO_ERROR;
  o->readMs = readMs;
  o->writeMs = writeMs;
  return FT_OK;
}

FT_STATUS TtyBridge::queueStatus(FT_HANDLE handle, uint32_t& rxBytes) {
  rxBytes = 0;
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->gone) return FT_IO_ERROR;
  // A pseudo-terminal hands bytes to the reading side asynchronously; poll() lets them land
  // before FIONREAD counts them, and tells of a hang-up.
  const int events = pollOne(o->fd, POLLIN, 0);
  if (events < 0 || (events & (POLLHUP | POLLERR | POLLNVAL))) return lost(*o);
  struct stat s {};
  if (::fstat(o->fd, &s) != 0 || s.st_nlink == 0) return lost(*o);  // node removed
  int waiting = 0;
  if (::ioctl(o->fd, FIONREAD, &waiting) != 0) return lost(*o);
  rxBytes = static_cast<uint32_t>(std::max(waiting, 0));
  return FT_OK;
}

FT_STATUS TtyBridge::read(FT_HANDLE handle, uint8_t* buffer, uint32_t n, uint32_t& got) {
  got = 0;
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->gone) return FT_IO_ERROR;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(o->readMs);
  while (got < n) {
    const ssize_t r = ::read(o->fd, buffer + got, n - got);
    if (r > 0) {
      got += static_cast<uint32_t>(r);
      continue;
    }
    if (r == 0) {
      if (o->tty) return lost(*o);  // a tty reads 0 bytes only once it is hung up
      break;                        // end of a plain file
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return lost(*o);
    const int left = millisLeft(deadline);
    if (left == 0) break;
    const int events = pollOne(o->fd, POLLIN, left);
    if (events == 0) break;                                 // time-out: return what arrived
    if (events < 0 || !(events & POLLIN)) return lost(*o);  // hang-up or error, nothing to read
  }
  return FT_OK;
}

FT_STATUS TtyBridge::write(FT_HANDLE handle, const uint8_t* buffer, uint32_t n, uint32_t& written) {
  written = 0;
  Open* o = find(handle);
  if (!o) return FT_INVALID_HANDLE;
  if (o->gone) return FT_IO_ERROR;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(o->writeMs);
  while (written < n) {
    const ssize_t r = ::write(o->fd, buffer + written, n - written);
    if (r > 0) {
      written += static_cast<uint32_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) return lost(*o);
    const int left = millisLeft(deadline);
    if (left == 0) break;
    const int events = pollOne(o->fd, POLLOUT, left);
    if (events < 0 || (events & (POLLHUP | POLLERR | POLLNVAL))) return lost(*o);
    if (events == 0) break;  // time-out: report what went out
  }
  return FT_OK;
}

}  // namespace zerin
