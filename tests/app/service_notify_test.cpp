#include "app/headless/service_notify.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zerin {
namespace {

Environment environment(std::map<std::string, std::string> vars) {
  return [vars](const char* name) {
    const auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// The service manager's end of the notify socket: a datagram socket bound to a path.
class ManagerSocket {
 public:
  ManagerSocket() {
    path_ = dir_.filePath(QStringLiteral("notify")).toStdString();
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~ManagerSocket() { ::close(fd_); }
  const std::string& path() const { return path_; }
  std::vector<std::string> received() {
    std::vector<std::string> out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) out.emplace_back(buffer, size_t(n));
    return out;
  }

 private:
  QTemporaryDir dir_;
  std::string path_;
  int fd_ = -1;
};

TEST(ServiceNotifier, TakesItsSocketAndWatchdogFromTheEnvironment) {
  const std::string self = std::to_string(::getpid());
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool active;
    uint64_t watchdogMs;
  };
  const Case cases[] = {
      {"from a terminal", {}, false, 0},
      {"a socket path", {{"NOTIFY_SOCKET", "/run/systemd/notify"}}, true, 0},
      {"an abstract socket", {{"NOTIFY_SOCKET", "@/org/sd/notify"}}, true, 0},
      {"a relative name is no socket", {{"NOTIFY_SOCKET", "notify"}}, false, 0},
      {"a watchdog for this process",
       {{"NOTIFY_SOCKET", "/n"}, {"WATCHDOG_USEC", "30000000"}, {"WATCHDOG_PID", self}},
       true,
       30000},
      {"a watchdog without a pid",
       {{"NOTIFY_SOCKET", "/n"}, {"WATCHDOG_USEC", "2000000"}},
       true,
       2000},
      {"a watchdog for another process",
       {{"NOTIFY_SOCKET", "/n"}, {"WATCHDOG_USEC", "2000000"}, {"WATCHDOG_PID", "1"}},
       true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ServiceNotifier n(environment(c.env));
    EXPECT_EQ(n.active(), c.active);
    EXPECT_EQ(n.watchdogMs(), c.watchdogMs);
  }
}

// Each message arrives as one datagram; "alive" goes out at most every quarter of the
// watchdog's time-out, and never without a watchdog.
TEST(ServiceNotifier, SendsDatagramsAndPacesTheWatchdog) {
  ManagerSocket manager;
  ServiceNotifier n(environment({{"NOTIFY_SOCKET", manager.path()}, {"WATCHDOG_USEC", "400000"}}));
  n.ready("Measuring 3 channel(s)");
  for (uint64_t t : {1000, 1050, 1099, 1100, 1150, 1300, 1301}) n.alive(t);
  n.stopping("Ending the run");
  EXPECT_EQ(manager.received(), (std::vector<std::string>{"READY=1\nSTATUS=Measuring 3 channel(s)",
                                                          "WATCHDOG=1", "WATCHDOG=1", "WATCHDOG=1",
                                                          "STOPPING=1\nSTATUS=Ending the run"}));

  ServiceNotifier quiet(environment({{"NOTIFY_SOCKET", manager.path()}}));
  quiet.alive(5000);
  EXPECT_TRUE(manager.received().empty());
  // A manager that went away costs nothing but the message.
  ServiceNotifier gone(environment({{"NOTIFY_SOCKET", manager.path() + ".gone"}}));
  EXPECT_FALSE(gone.send("READY=1"));
}

}  // namespace
}  // namespace zerin
