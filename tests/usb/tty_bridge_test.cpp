// The Linux tty backend against a sysfs tree built in a temporary folder, and against simulated
// meters served on pseudo-terminals.
#include "usb/tty_bridge.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "simulator/pty_server.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;
using sim::PtyMeterServer;
using sim::SimMeter;

void writeFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One ttyUSB port of the fixture tree.
struct FixturePort {
  int number;
  std::string vendor;
  std::string product;
  std::string serial;
  enum Latency { Writable, Unwritable, Missing } latency = Writable;
  int usbDevice = -1;  // the USB device folder "1-n" (default: the port number)
  int interface = 0;   // its interface number ...
  int interfaces = 1;  // ... of this many
  std::string latencyMs = "16";
};

// A sysfs tree and a device folder in a temporary folder, laid out as the kernel does it:
//   sys/bus/usb-serial/devices/ttyUSBn -> ../../../devices/.../1-n/1-n:1.0/ttyUSBn
//   sys/devices/.../1-n/{idVendor,product,serial}, .../ttyUSBn/latency_timer
// The bridge lists exactly these ports, in this order, by serial number and description.
void expectListed(TtyBridge& b, const std::vector<std::pair<std::string, std::string>>& ports) {
  uint32_t count = 0;
  ASSERT_EQ(b.deviceCount(count), FT_OK);
  ASSERT_EQ(count, ports.size());
  for (uint32_t i = 0; i < count; ++i) {
    std::string serial, description;
    EXPECT_EQ(b.serialNumber(i, serial), FT_OK);
    EXPECT_EQ(b.description(i, description), FT_OK);
    EXPECT_EQ(serial, ports[i].first);
    EXPECT_EQ(description, ports[i].second);
  }
}

class TtyBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tty_bridge_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(sys() / "bus/usb-serial/devices");
    fs::create_directories(dev());
    fs::create_directories(lockDir());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path sys() const { return root_ / "sys"; }
  fs::path dev() const { return root_ / "dev"; }
  fs::path portFolder(int number, int usbDevice = -1, int interface = 0) const {
    const std::string usb = "1-" + std::to_string(usbDevice < 0 ? number : usbDevice);
    return sys() / "devices/pci0000:00/0000:00:14.0/usb1" / usb /
           (usb + ":1." + std::to_string(interface)) / ("ttyUSB" + std::to_string(number));
  }
  fs::path node(int number) const { return dev() / ("ttyUSB" + std::to_string(number)); }

  // Adds the port to sysfs; its device node is a plain file unless `nodeTarget` names the
  // device to link it to.
  void addPort(const FixturePort& p, const std::string& nodeTarget = {}) {
    const fs::path port = portFolder(p.number, p.usbDevice, p.interface);
    const fs::path device = port.parent_path().parent_path();
    fs::create_directories(port);
    writeFile(device / "bNumInterfaces", " " + std::to_string(p.interfaces) + "\n");
    writeFile(port.parent_path() / "bInterfaceNumber", "0" + std::to_string(p.interface) + "\n");
    writeFile(device / "idVendor", p.vendor + "\n");
    writeFile(device / "idProduct", "6001\n");
    writeFile(device / "manufacturer", "FTDI\n");
    writeFile(device / "product", p.product + "\n");
    writeFile(device / "serial", p.serial + "\n");
    if (p.latency == FixturePort::Writable) writeFile(port / "latency_timer", p.latencyMs + "\n");
    // Not even root can write to a folder.
    if (p.latency == FixturePort::Unwritable) fs::create_directory(port / "latency_timer");
    const std::string name = port.filename().string();
    fs::create_symlink(fs::relative(port, sys() / "bus/usb-serial/devices"),
                       sys() / "bus/usb-serial/devices" / name);
    if (nodeTarget.empty()) {
      writeFile(node(p.number), "");
    } else {
      fs::create_symlink(nodeTarget, node(p.number));
    }
  }

  fs::path lockDir() const { return root_ / "lock"; }

  TtyBridge bridge(std::vector<ExplicitPort> ports = {}) {
    return TtyBridge(sys().string(), std::move(ports), dev().string(),
                     HolderFolders{lockDir().string(), "/proc"});
  }

  fs::path root_;
};

// Another program's hold on a device: its own open file description with an exclusive flock.
class ForeignHold {
 public:
  explicit ForeignHold(const fs::path& node) : fd_(::open(node.c_str(), O_RDWR | O_NOCTTY)) {}
  ~ForeignHold() { release(); }
  bool lock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Queries the receive queue until it holds `n` bytes or two seconds pass; the count last seen.
uint32_t waitForQueue(Bridge& b, FT_HANDLE h, uint32_t n) {
  uint32_t rx = 0;
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(b.queueStatus(h, rx), FT_OK);
    if (rx >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return rx;
}

std::vector<uint8_t> readBytes(Bridge& b, FT_HANDLE h, uint32_t n, FT_STATUS expected = FT_OK) {
  std::vector<uint8_t> bytes(n);
  uint32_t got = 0;
  EXPECT_EQ(b.read(h, bytes.data(), n, got), expected);
  bytes.resize(got);
  return bytes;
}

FT_STATUS writeBytes(Bridge& b, FT_HANDLE h, std::vector<uint8_t> bytes) {
  uint32_t written = 0;
  const FT_STATUS status = b.write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), written);
  if (status == FT_OK) {
    EXPECT_EQ(written, bytes.size());
  }
  return status;
}

TEST(ParsePortArgument, SplitsAtTheLastTwoColons) {
  struct Case {
    const char* text;
    bool ok;
    ExplicitPort port;
    const char* error;  // part of the message on failure
  };
  const Case cases[] = {
      {"/dev/ttyS0:Elmar:ZR000001", true, {"/dev/ttyS0", "Elmar", "ZR000001"}, ""},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:USB OPM:FT12AB",
       true,
       {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "USB OPM", "FT12AB"},
       ""},
      {"a:b:c", true, {"a", "b", "c"}, ""},
      {"/dev/ttyS0:Elmar", false, {}, "is not PATH:DESCRIPTION:SERIAL"},
      {"/dev/ttyS0", false, {}, "is not PATH:DESCRIPTION:SERIAL"},
      {"", false, {}, "is not PATH:DESCRIPTION:SERIAL"},
      {":Elmar", false, {}, "is not PATH:DESCRIPTION:SERIAL"},
      {":Elmar:ZR1", false, {}, "no device path"},
      {"/dev/ttyS0::ZR1", false, {}, "no description"},
      {"/dev/ttyS0:Elmar:", false, {}, "no serial number"},
      {"::", false, {}, "no device path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExplicitPort port{"untouched", "", ""};
    std::string error;
    EXPECT_EQ(parsePortArgument(c.text, port, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(port, c.port);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(port.path, "untouched");
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    }
  }
}

TEST_F(TtyBridgeTest, ListsFtdiPortsByNumberThenExplicitPorts) {
  addPort({10, "0403", "USB OPM 10", "FT000010"});
  addPort({2, "0403", "Elmar", "FT000002"});
  addPort({3, "067b", "Other bridge", "PL000003"});
  addPort({1, "0403", "Elmar", "FT000001"});
  const fs::path explicitNode = root_ / "bench:port";
  writeFile(explicitNode, "");
  TtyBridge b = bridge({{explicitNode.string(), "Bench meter", "EX1"}});

  expectListed(b, {{"FT000001", "Elmar"},
                   {"FT000002", "Elmar"},
                   {"FT000010", "USB OPM 10"},
                   {"EX1", "Bench meter"}});
  EXPECT_EQ(b.ports()[0].node, node(1).string());
  EXPECT_EQ(b.ports()[3].node, explicitNode.string());

  std::string text = "kept";
  FT_HANDLE h = 7;
  EXPECT_EQ(b.serialNumber(4, text), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(b.open(4, h), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(h, 0u);

  // A port plugged in later shows after the next count.
  addPort({0, "0403", "Late", "FT000000"});
  uint32_t count = 0;
  ASSERT_EQ(b.deviceCount(count), FT_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(b.serialNumber(0, text), FT_OK);
  EXPECT_EQ(text, "FT000000");
}

TEST_F(TtyBridgeTest, NoSysfsTreeListsNothing) {
  TtyBridge b(root_.string() + "/absent", {}, dev().string());
  uint32_t count = 99;
  EXPECT_EQ(b.deviceCount(count), FT_OK);
  EXPECT_EQ(count, 0u);
  FT_HANDLE h = 0;
  EXPECT_EQ(b.open(0, h), FT_DEVICE_NOT_FOUND);
}

TEST_F(TtyBridgeTest, PortHeldElsewhereListsInUseAndDoesNotOpen) {
  addPort({0, "0403", "Elmar", "FT000000"});
  addPort({1, "0403", "Elmar", "FT000001"});
  TtyBridge b = bridge();
  uint32_t count = 0;
  ASSERT_EQ(b.deviceCount(count), FT_OK);

  std::string text;
  FT_HANDLE h = 0;
  {
    ForeignHold other(node(0));
    ASSERT_TRUE(other.lock());
    EXPECT_EQ(b.serialNumber(0, text), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(b.description(0, text), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(b.open(0, h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(b.serialNumber(1, text), FT_OK);  // the other port is free
    EXPECT_EQ(text, "FT000001");
  }

  // Released: the listing probe left no lock behind, and our own hold answers normally.
  FT_HANDLE first = 0, second = 0;
  ASSERT_EQ(b.open(0, first), FT_OK);
  ASSERT_EQ(b.open(1, second), FT_OK);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(b.serialNumber(0, text), FT_OK);
  EXPECT_EQ(text, "FT000000");
  EXPECT_EQ(b.description(0, text), FT_OK);
  EXPECT_EQ(text, "Elmar");
  EXPECT_EQ(b.open(0, h), FT_DEVICE_NOT_OPENED);  // a second open of a held port
  EXPECT_FALSE(ForeignHold(node(0)).lock());      // others see our lock

  EXPECT_EQ(b.close(first), FT_OK);
  EXPECT_TRUE(ForeignHold(node(0)).lock());  // closing released it
  EXPECT_EQ(b.close(first), FT_INVALID_HANDLE);
  EXPECT_EQ(b.close(0), FT_INVALID_HANDLE);
  uint32_t rx = 0, got = 0;
  uint8_t byte = 0;
  EXPECT_EQ(b.queueStatus(first, rx), FT_INVALID_HANDLE);
  EXPECT_EQ(b.read(first, &byte, 1, got), FT_INVALID_HANDLE);
  EXPECT_EQ(b.write(first, &byte, 1, got), FT_INVALID_HANDLE);
  EXPECT_EQ(b.purge(first, FT_PURGE_RX), FT_INVALID_HANDLE);
  EXPECT_EQ(b.setTimeouts(first, 1, 1), FT_INVALID_HANDLE);
  EXPECT_EQ(b.setLatencyTimer(first, 2), FT_INVALID_HANDLE);

  ASSERT_EQ(b.open(0, h), FT_OK);
  EXPECT_NE(h, first);  // handles are not reused at once
}

TEST_F(TtyBridgeTest, EnumeratedPortCarriesDataAndTakesTheLatencyTimer) {
  PtyMeterServer meter;
  addPort({0, "0403", "Elmar", "FT000000"}, meter.slavePath());
  addPort({1, "0403", "Elmar", "FT000001", FixturePort::Unwritable});
  addPort({2, "0403", "Elmar", "FT000002", FixturePort::Missing});
  addPort({3, "0403", "Elmar", "FT000003", FixturePort::Writable, -1, 0, 1, "1"});
  const fs::path explicitNode = root_ / "explicit";
  writeFile(explicitNode, "");
  TtyBridge b = bridge({{explicitNode.string(), "Bench", "EX1"}});
  uint32_t count = 0;
  ASSERT_EQ(b.deviceCount(count), FT_OK);
  ASSERT_EQ(count, 5u);

  struct Case {
    uint32_t index;
    FT_STATUS latency;
  };
  const Case cases[] = {{0, FT_OK}, {1, FT_IO_ERROR}, {2, FT_OTHER_ERROR}, {3, FT_OK}, {4, FT_OK}};
  std::vector<FT_HANDLE> handles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    FT_HANDLE h = 0;
    ASSERT_EQ(b.open(c.index, h), FT_OK);
    EXPECT_EQ(b.setLatencyTimer(h, 2), c.latency);
    handles.push_back(h);
  }
  EXPECT_EQ(readFile(portFolder(0) / "latency_timer"), "2\n");
  EXPECT_EQ(readFile(portFolder(3) / "latency_timer"), "1\n");  // lower than asked: kept
  EXPECT_EQ(b.deviceState(0).latencyMs, 2);
  EXPECT_EQ(b.deviceState(3).latencyMs, 1);
  EXPECT_EQ(b.deviceState(2).latencyMs, -1);
  EXPECT_EQ(b.deviceState(4).latencyMs, -1);

  ASSERT_EQ(b.setTimeouts(handles[0], 200, 200), FT_OK);
  ASSERT_EQ(writeBytes(b, handles[0], {0x82}), FT_OK);
  EXPECT_EQ(readBytes(b, handles[0], 1), std::vector<uint8_t>{0x82});
}

TEST_F(TtyBridgeTest, DualPortBridgesTakeTheInterfaceLetter) {
  addPort({0, "0403", "Dual RS232", "FT55AA", FixturePort::Writable, 5, 0, 2});
  addPort({1, "0403", "Dual RS232", "FT55AA", FixturePort::Writable, 5, 1, 2});
  addPort({2, "0403", "Quad RS232", "FT77", FixturePort::Writable, 7, 3, 4});
  addPort({3, "0403", "Elmar", "FT000003"});
  TtyBridge b = bridge();
  expectListed(b, {{"FT55AAA", "Dual RS232 A"},
                   {"FT55AAB", "Dual RS232 B"},
                   {"FT77D", "Quad RS232 D"},
                   {"FT000003", "Elmar"}});
}

// Opening a port toggles its control lines: listing, the texts and the state of every port
// must not open one. The kernel reports every open of a watched file.
TEST_F(TtyBridgeTest, ListingOpensNoPort) {
  addPort({0, "0403", "Elmar", "FT000000"});
  addPort({1, "0403", "Elmar", "FT000001"});
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (int n : {0, 1}) ASSERT_GE(::inotify_add_watch(watch, node(n).c_str(), IN_OPEN), 0);
  const auto opens = [&] {
    int seen = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
      for (char* e = events; e < events + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(e);
        if (event->mask & IN_OPEN) ++seen;
        e += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  };

  TtyBridge b = bridge();
  for (int round = 0; round < 2; ++round) {
    uint32_t count = 0;
    ASSERT_EQ(b.deviceCount(count), FT_OK);
    ASSERT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) {
      std::string text;
      EXPECT_EQ(b.serialNumber(i, text), FT_OK);
      EXPECT_EQ(b.description(i, text), FT_OK);
      EXPECT_EQ(b.deviceState(i).access, DeviceAccess::Free);
    }
  }
  EXPECT_EQ(opens(), 0);
  FT_HANDLE h = 0;
  ASSERT_EQ(b.open(1, h), FT_OK);
  EXPECT_EQ(opens(), 1);  // the watch does see an open
  ::close(watch);
}

// A child process that holds `node` open until it is killed.
class ChildHolding {
 public:
  explicit ChildHolding(const fs::path& node) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY);
      const char byte = fd >= 0 ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    opened_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~ChildHolding() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool opened() const { return opened_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool opened_ = false;
};

// The id of a process that has ended (and been reaped).
pid_t deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Each way a Linux program says it holds a port makes it list "in use" and stay shut; a lock
// file of a process that has ended holds nothing. Nothing is left behind either way.
TEST_F(TtyBridgeTest, HoldersByTheLinuxConventions) {
  addPort({0, "0403", "Elmar", "FT000000"});
  addPort({1, "0403", "Elmar", "FT000001"});
  const fs::path lockFile = lockDir() / "LCK..ttyUSB0";
  const pid_t live = ::getppid();
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>()> hold;  // holds until the result is dropped
    bool held;
    std::string holder;  // part of the holder text
  };
  const auto writeLockFile = [&](const std::string& bytes) {
    std::ofstream(lockFile, std::ios::binary) << bytes;
    return std::shared_ptr<void>(nullptr, [&](void*) { fs::remove(lockFile); });
  };
  char textPid[16];
  std::snprintf(textPid, sizeof textPid, "%10d\n", static_cast<int>(live));
  const int binaryPid = live;
  const Case cases[] = {
      {"lock file", [&] { return writeLockFile(textPid); }, true,
       "process " + std::to_string(live)},
      {"binary lock file",
       [&] { return writeLockFile(std::string(reinterpret_cast<const char*>(&binaryPid), 4)); },
       true, "by its lock file " + lockFile.string()},
      {"stale lock file", [&] { return writeLockFile(std::to_string(deadPid()) + "\n"); }, false,
       ""},
      {"flock",
       [&] {
         auto hold = std::make_shared<ForeignHold>(node(0));
         EXPECT_TRUE(hold->lock());
         return std::shared_ptr<void>(hold);
       },
       true, "by a lock on the port"},
      {"open in another process",
       [&] {
         auto child = std::make_shared<ChildHolding>(node(0));
         EXPECT_TRUE(child->opened());
         return std::shared_ptr<void>(child);
       },
       true, "which has it open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::shared_ptr<void> hold = c.hold();
      TtyBridge b = bridge();
      uint32_t count = 0;
      ASSERT_EQ(b.deviceCount(count), FT_OK);
      std::string text;
      FT_HANDLE h = 0;
      EXPECT_EQ(b.serialNumber(0, text), c.held ? FT_DEVICE_NOT_OPENED : FT_OK);
      EXPECT_EQ(b.description(0, text), c.held ? FT_DEVICE_NOT_OPENED : FT_OK);
      const DeviceState state = b.deviceState(0);
      EXPECT_EQ(state.access, c.held ? DeviceAccess::InUse : DeviceAccess::Free);
      EXPECT_NE(state.holder.find(c.holder), std::string::npos) << state.holder;
      EXPECT_EQ(b.open(0, h), c.held ? FT_DEVICE_NOT_OPENED : FT_OK);
      EXPECT_EQ(b.deviceState(1).access, DeviceAccess::Free);  // the other port is free
      EXPECT_EQ(b.serialNumber(1, text), FT_OK);
    }
    TtyBridge after = bridge();
    uint32_t count = 0;
    ASSERT_EQ(after.deviceCount(count), FT_OK);
    FT_HANDLE h = 0;
    EXPECT_EQ(after.deviceState(0).access, DeviceAccess::Free);
    EXPECT_EQ(after.open(0, h), FT_OK);
  }
}

// Runs `check` in a child process as a user without privileges (root bypasses permission
// bits, and the tests may run as root) and returns what it printed.
std::string asUnprivilegedUser(const std::function<std::string()>& check) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string report;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      report = "could not drop privileges";
    } else {
      try {
        report = check();
      } catch (const std::exception& e) {  // never back into the test runner
        report = std::string("exception: ") + e.what();
      }
    }
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return report;
}

// A port the user may not open lists with its texts and is reported as a permission matter
// with the way to mend it, not as "in use"; a latency timer the user may not write is
// reported as such, and one the udev rule already set low is good enough.
TEST_F(TtyBridgeTest, UserWithoutPermission) {
  const bool root = ::geteuid() == 0;
  addPort({0, "0403", "Elmar", "FT000000"});
  addPort({1, "0403", "Elmar", "FT000001"});
  addPort({2, "0403", "Elmar", "FT000002", FixturePort::Writable, -1, 0, 1, "1"});
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // The port's group may read and write it, its owner and others may not.
  const group* dialout = ::getgrnam("dialout");
  if (root && dialout) {
    ASSERT_EQ(::chown(node(0).c_str(), 0, dialout->gr_gid), 0);
  }
  ASSERT_EQ(::chmod(node(0).c_str(), 0060), 0);
  for (int n : {1, 2}) ASSERT_EQ(::chmod(node(n).c_str(), 0666), 0);
  struct stat nodeStat {};
  ASSERT_EQ(::stat(node(0).c_str(), &nodeStat), 0);
  const group* nodeGroup = ::getgrgid(nodeStat.st_gid);
  const std::string groupName = nodeGroup ? nodeGroup->gr_name : "";

  const std::string report = asUnprivilegedUser([&] {
    std::ostringstream r;
    TtyBridge b = bridge();
    uint32_t count = 0;
    b.deviceCount(count);
    std::string serial, description;
    const FT_STATUS listed = b.serialNumber(0, serial) | b.description(0, description);
    FT_HANDLE h = 0;
    const FT_STATUS opened = b.open(0, h);
    const DeviceState denied = b.deviceState(0);
    FT_HANDLE h1 = 0, h2 = 0;
    b.open(1, h1);
    b.open(2, h2);
    r << "count=" << count << "\nlisted=" << listed << " " << serial << " " << description
      << "\nopen=" << opened << " handle=" << h << "\naccess=" << static_cast<int>(denied.access)
      << "\ntext=" << AccessText(denied) << "\nlatency1=" << b.setLatencyTimer(h1, 2) << " "
      << b.deviceState(1).latencyMs << " " << b.deviceState(1).latencyWritable
      << "\nlatency2=" << b.setLatencyTimer(h2, 2) << " " << b.deviceState(2).latencyMs << "\n";
    return r.str();
  });
  SCOPED_TRACE(report);
  EXPECT_NE(report.find("count=3\n"), std::string::npos);
  EXPECT_NE(report.find("listed=0 FT000000 Elmar\n"), std::string::npos);
  EXPECT_NE(report.find("open=3 handle=0\n"), std::string::npos);
  EXPECT_NE(report.find("access=" + std::to_string(static_cast<int>(DeviceAccess::NoPermission))),
            std::string::npos);
  EXPECT_NE(report.find("text=no permission to open " + node(0).string() + ": "),
            std::string::npos);
  EXPECT_EQ(report.find("in use"), std::string::npos);
  if (!groupName.empty() && nodeStat.st_gid != 0) {
    EXPECT_NE(report.find("join the group \"" + groupName + "\""), std::string::npos);
  }
  EXPECT_NE(report.find("scripts/install-udev-rule"), std::string::npos);
  // Only a dropped root meets a timer owned by someone else.
  if (root) {
    EXPECT_NE(report.find("latency1=4 16 0\n"), std::string::npos);
  }
  EXPECT_NE(report.find("latency2=0 1\n"), std::string::npos);
}

class PtyBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(b_.open(0, h_), FT_OK);
    ASSERT_NE(h_, 0u);
    ASSERT_EQ(b_.setTimeouts(h_, 50, 200), FT_OK);
    EXPECT_EQ(b_.setLatencyTimer(h_, 2), FT_OK);  // no sysfs attribute: nothing to set
  }
  void TearDown() override { EXPECT_EQ(b_.close(h_), FT_OK); }

  // Sends the echo handshake `times` times and waits until every answer is queued.
  void handshake(uint32_t times = 1) {
    for (uint32_t i = 0; i < times; ++i) ASSERT_EQ(writeBytes(b_, h_, {0x82}), FT_OK);
    ASSERT_EQ(waitForQueue(b_, h_, times), times);
  }

  PtyMeterServer meter_;
  TtyBridge b_{"/nonexistent", {{meter_.slavePath(), "Elmar", "PTY1"}}};
  FT_HANDLE h_ = 0;
};

TEST_F(PtyBridgeTest, EchoQueueAndShortReads) {
  std::string text;
  EXPECT_EQ(b_.serialNumber(0, text), FT_OK);  // held by us: answered normally
  EXPECT_EQ(text, "PTY1");
  FT_HANDLE again = 0;
  EXPECT_EQ(b_.open(0, again), FT_DEVICE_NOT_OPENED);

  uint32_t rx = 99;
  EXPECT_EQ(b_.queueStatus(h_, rx), FT_OK);
  EXPECT_EQ(rx, 0u);
  EXPECT_EQ(readBytes(b_, h_, 1), std::vector<uint8_t>{});  // time-out, nothing arrived

  handshake();
  EXPECT_EQ(readBytes(b_, h_, 1), std::vector<uint8_t>{0x82});
  EXPECT_EQ(b_.queueStatus(h_, rx), FT_OK);
  EXPECT_EQ(rx, 0u);

  handshake();
  EXPECT_EQ(readBytes(b_, h_, 4), std::vector<uint8_t>{0x82});  // fewer than asked
  EXPECT_EQ(readBytes(b_, h_, 0), std::vector<uint8_t>{});

  meter_.withMeter([](SimMeter& m) {
    EXPECT_EQ(m.received, (std::vector<uint8_t>{0x82, 0x82}));
    m.faults.noReply = true;
  });
  ASSERT_EQ(writeBytes(b_, h_, {0x82}), FT_OK);
  EXPECT_EQ(readBytes(b_, h_, 1), std::vector<uint8_t>{});
}

TEST_F(PtyBridgeTest, PurgeEmptiesTheReceiveQueue) {
  handshake(2);
  EXPECT_EQ(b_.purge(h_, FT_PURGE_RX), FT_OK);
  uint32_t rx = 99;
  EXPECT_EQ(b_.queueStatus(h_, rx), FT_OK);
  EXPECT_EQ(rx, 0u);
  EXPECT_EQ(readBytes(b_, h_, 1), std::vector<uint8_t>{});
  EXPECT_EQ(b_.purge(h_, FT_PURGE_TX), FT_OK);
  EXPECT_EQ(b_.purge(h_, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  handshake();  // the line still works
  EXPECT_EQ(readBytes(b_, h_, 1), std::vector<uint8_t>{0x82});
}

// Puts a terminal back into the line-editing mode a fresh terminal starts in.
void cook(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
  ::close(fd);
}

// Control characters a cooked terminal would act on travel unchanged in both directions,
// whatever mode the port was left in.
TEST_F(PtyBridgeTest, ControlBytesPassUnchanged) {
  ASSERT_EQ(b_.close(h_), FT_OK);
  cook(meter_.slavePath());
  ASSERT_EQ(b_.open(0, h_), FT_OK);
  struct Case {
    uint16_t address;
    uint8_t low, high;
  };
  const Case cases[] = {
      {0x030A, 0x03, 0x0D},  // interrupt, carriage return
      {0x0313, 0x13, 0x11},  // stop and start output
      {0x0411, 0x0A, 0x1C},  // line feed, quit
      {0x0304, 0x7F, 0x04},  // erase, end of file
      {0x0008, 0x00, 0xFF},
  };
  meter_.withMeter([&](SimMeter& m) {
    for (const Case& c : cases) {
      m.eeprom()[c.address] = c.low;
      m.eeprom()[c.address + 1] = c.high;
    }
    m.clearLog();
  });
  std::vector<uint8_t> sent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::vector<uint8_t> command{0x16, 0x02, uint8_t(c.address & 0xFF),
                                       uint8_t(c.address >> 8)};
    sent.insert(sent.end(), command.begin(), command.end());
    ASSERT_EQ(writeBytes(b_, h_, command), FT_OK);
    ASSERT_EQ(waitForQueue(b_, h_, 2), 2u);
    EXPECT_EQ(readBytes(b_, h_, 2), (std::vector<uint8_t>{c.low, c.high}));
  }
  meter_.withMeter([&](SimMeter& m) { EXPECT_EQ(m.received, sent); });
}

TEST_F(PtyBridgeTest, VanishedDeviceKeepsFailingUntilClosed) {
  handshake();
  meter_.hangUp();
  uint32_t rx = 0;
  EXPECT_EQ(b_.queueStatus(h_, rx), FT_IO_ERROR);
  EXPECT_EQ(readBytes(b_, h_, 1, FT_IO_ERROR), std::vector<uint8_t>{});
  EXPECT_EQ(writeBytes(b_, h_, {0x82}), FT_IO_ERROR);
  EXPECT_EQ(b_.purge(h_, FT_PURGE_RX), FT_IO_ERROR);
  EXPECT_EQ(b_.setTimeouts(h_, 200, 200), FT_IO_ERROR);
  EXPECT_EQ(b_.setLatencyTimer(h_, 2), FT_IO_ERROR);
  EXPECT_EQ(b_.queueStatus(h_, rx), FT_IO_ERROR);
  // TearDown closes the handle: closing still works.
}

// The line rate set on the port: 921 600 baud unless told otherwise; an unknown rate is refused.
TEST(PtyBridgeLine, OpenedPortRunsAtTheLineRate) {
  PtyMeterServer meter;
  struct Case {
    int rate;  // 0: the default
    bool known;
    speed_t expected;
  };
  const Case cases[] = {{0, true, B921600},
                        {115200, true, B115200},
                        {12345, false, B921600},
                        {3000000, true, B3000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    TtyBridge b("/nonexistent", {{meter.slavePath(), "Elmar", "PTY1"}});
    if (c.rate != 0) {
      EXPECT_EQ(b.setLineRate(c.rate), c.known);
    }
    FT_HANDLE h = 0;
    ASSERT_EQ(b.open(0, h), FT_OK);
    ASSERT_EQ(b.close(h), FT_OK);
    // The settings stay with the terminal after the port is closed.
    const int fd = ::open(meter.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&t), c.expected);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
  }
}

// Each failing transfer is seen on its own, on a fresh handle, whichever call comes first.
TEST(PtyBridgeHangUp, FirstCallAfterTheHangUpFails) {
  struct Case {
    const char* call;
    FT_STATUS (*run)(Bridge&, FT_HANDLE);
  };
  const Case cases[] = {
      {"read",
       [](Bridge& b, FT_HANDLE h) {
         uint8_t byte;
         uint32_t got;
         return b.read(h, &byte, 1, got);
       }},
      {"write",
       [](Bridge& b, FT_HANDLE h) {
         const uint8_t byte = 0x82;
         uint32_t written;
         return b.write(h, &byte, 1, written);
       }},
      {"queue",
       [](Bridge& b, FT_HANDLE h) {
         uint32_t rx;
         return b.queueStatus(h, rx);
       }},
      {"purge", [](Bridge& b, FT_HANDLE h) { return b.purge(h, FT_PURGE_RX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    PtyMeterServer meter;
    TtyBridge b("/nonexistent", {{meter.slavePath(), "Elmar", "PTY1"}});
    FT_HANDLE h = 0;
    ASSERT_EQ(b.open(0, h), FT_OK);
    ASSERT_EQ(b.setTimeouts(h, 50, 50), FT_OK);
    meter.hangUp();
    EXPECT_EQ(c.run(b, h), FT_IO_ERROR);
    uint32_t rx = 0;
    EXPECT_EQ(b.queueStatus(h, rx), FT_IO_ERROR);
    EXPECT_EQ(b.close(h), FT_OK);
    std::string text;
    EXPECT_NE(b.serialNumber(0, text), FT_OK);  // the node went with the device
  }
}

}  // namespace
}  // namespace zerin
