#include "simulator/backend.h"

#include <cstdlib>

#include "simulator/sim_bridge.h"
#include "usb/tty_bridge.h"

namespace zerin {

namespace {
bool parseCount(const std::string& text, int& n) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > static_cast<long>(SimBridge::kMaxDevices))
    return false;
  n = static_cast<int>(v);
  return true;
}
}  // namespace

bool takeBackendOption(const std::vector<std::string>& args, size_t& i, BackendOptions& options,
                       std::string& error, int defaultSimulate) {
  const std::string& a = args[i];
  const auto value = [&](const std::string& name, std::string& out) {
    if (a.rfind(name + "=", 0) == 0) {
      out = a.substr(name.size() + 1);
      return true;
    }
    if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
      out = args[++i];
      return true;
    }
    return false;
  };
  if (a == "--simulate" || a.rfind("--simulate=", 0) == 0) {
    std::string v;
    if (!value("--simulate", v)) {
      options.simulate = defaultSimulate;
    } else if (!parseCount(v, options.simulate)) {
      error = "--simulate takes a number of meters from 0 to 32, not '" + v + "'";
    }
    return true;
  }
  if (a == "--simulate-faults" || a.rfind("--simulate-faults=", 0) == 0) {
    std::string v;
    if (!value("--simulate-faults", v)) {
      error = "--simulate-faults needs meter=N,exchange=K,kind=...";
    } else {
      sim::parseRackFaults(v, options.faults, error);
    }
    return true;
  }
  if (a == "--line-rate" || a.rfind("--line-rate=", 0) == 0) {
    std::string v;
    char* end = nullptr;
    if (!value("--line-rate", v)) {
      error = "--line-rate needs a number of baud";
    } else {
      const long rate = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || rate <= 0 || rate > 100000000 ||
          !TtyBridge::lineRateKnown(static_cast<int>(rate))) {
        error = "--line-rate takes a standard rate such as 115200 or 921600, not '" + v + "'";
      } else {
        options.lineRate = static_cast<int>(rate);
      }
    }
    return true;
  }
  if (a == "--port" || a.rfind("--port=", 0) == 0) {
    std::string v;
    if (!value("--port", v)) {
      error = "--port needs PATH:DESCRIPTION:SERIAL";
    } else {
      options.ports.push_back(v);
    }
    return true;
  }
  return false;
}

std::unique_ptr<Bridge> makeBridge(const BackendOptions& options, std::string& error) {
  if (options.simulate >= 0) {
    auto sim = std::make_unique<SimBridge>();
    for (const auto& config : simulatedRack(options.simulate)) sim->add(config);
    if (!planFaults(*sim, options.faults, error)) return nullptr;
    return sim;
  }
  if (!options.faults.empty()) {
    error = "--simulate-faults needs --simulate";
    return nullptr;
  }
  std::vector<ExplicitPort> ports;
  for (const auto& text : options.ports) {
    ExplicitPort port;
    if (!parsePortArgument(text, port, error)) return nullptr;
    ports.push_back(port);
  }
  auto tty = std::make_unique<TtyBridge>(options.sysfsRoot, ports);
  tty->setLineRate(options.lineRate);
  return tty;
}

}  // namespace zerin
