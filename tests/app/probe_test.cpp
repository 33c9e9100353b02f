// zerin-probe --diagnose through the real link and driver: simulated meters in the process
// (free, held by another program, not permitted, a latency timer that cannot be set, a meter
// that does not answer one command) and a meter served on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/probe_diagnose.h"
#include "simulator/pty_server.h"
#include "support/sim_fixture.h"
#include "usb/link.h"
#include "usb/tty_bridge.h"

namespace zerin {
namespace {

// Runs the diagnosis; its exit status and what it printed, cut into one block per device.
struct Diagnosis {
  int status = -1;
  std::string text;
  std::map<int, std::string> devices;
};

Diagnosis diagnose() {
  Diagnosis d;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  d.status = runDiagnosis(out);
  std::fclose(out);
  d.text.assign(buffer, size);
  std::free(buffer);
  for (size_t at = d.text.find("Device "); at != std::string::npos;) {
    const size_t next = d.text.find("\nDevice ", at);
    const int number = std::atoi(d.text.c_str() + at + 7);
    d.devices[number] = d.text.substr(at, next == std::string::npos ? next : next - at);
    at = next == std::string::npos ? next : next + 1;
  }
  return d;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const char* const kExchanges[] = {
    "handshake (0x82)",  "module id (0x18)",       "EEPROM word 0 (0x16)",  "EEPROM checksum",
    "module parameters", "channel readout (0x22)", "analog reading (0x03)", "temperature (0x07)",
};

class ProbeDiagnoseTest : public testing::SimRackTest {};

TEST_F(ProbeDiagnoseTest, EachDeviceSaysWhatStandsInItsWay) {
  for (int i = 0; i < 4; ++i) {
    sim::MeterConfig c;
    c.serialNumber = "ZR00000" + std::to_string(i);
    addMeter(c);
  }
  bridge.device(1).heldByOther = true;
  bridge.device(2).noPermission = true;
  bridge.device(3).lockedLatencyMs = 16;
  bridge.meter(3).faults.noReply = true;
  bridge.meter(3).faults.commands = {0x07};

  const Diagnosis d = diagnose();
  SCOPED_TRACE(d.text);
  EXPECT_EQ(d.status, 1);
  ASSERT_EQ(d.devices.size(), 4u);
  EXPECT_TRUE(has(d.text, "1 of 4 meter(s) answered every exchange."));
  EXPECT_EQ(bridge.openHandles(), 0u);  // every device it opened is closed again

  const std::string& good = d.devices.at(0);
  EXPECT_TRUE(has(good, "Device 0: ZR000000 \"Elmar\""));
  EXPECT_TRUE(has(good, "may open                     yes"));
  EXPECT_TRUE(has(good, "held by                      nobody"));
  for (const char* x : kExchanges) EXPECT_TRUE(has(good, x)) << x;
  EXPECT_FALSE(has(good, "FAILED"));
  EXPECT_TRUE(has(good, "24 records, all valid"));

  const std::string& held = d.devices.at(1);
  EXPECT_TRUE(has(held, "held by                      another program"));
  EXPECT_TRUE(has(held, "not opened: in use by another program"));
  EXPECT_FALSE(has(held, "handshake"));

  const std::string& denied = d.devices.at(2);
  EXPECT_TRUE(has(denied, "may open                     no"));
  EXPECT_TRUE(has(denied, "no permission to open"));
  EXPECT_TRUE(has(denied, "dialout"));
  EXPECT_FALSE(has(denied, "in use"));
  EXPECT_FALSE(has(denied, "handshake"));

  const std::string& slow = d.devices.at(3);
  EXPECT_TRUE(has(slow, "latency timer                16 ms, not settable by this user"));
  EXPECT_TRUE(has(slow, "status 4 (the latency timer was not set)"));
  EXPECT_TRUE(has(slow, "Latency timer 16 ms, and this user may not lower it"));
  EXPECT_TRUE(has(slow, "FAILED")) << "the temperature does not answer";
  EXPECT_TRUE(has(slow.substr(slow.find("temperature (0x07)")), "FAILED"));
  EXPECT_FALSE(has(slow.substr(0, slow.find("temperature (0x07)")), "FAILED"));
}

// A bridge that carries none of our meters is not written to; a meter whose EEPROM reads back
// all zeros fails its checksum; every meter goes back to local operation.
TEST_F(ProbeDiagnoseTest, LeavesOtherDevicesAloneAndEveryMeterAsItFoundIt) {
  sim::MeterConfig other;
  other.description = "Dual RS232 A";
  addMeter(other);
  addMeter();
  addMeter();
  bridge.meter(2).eeprom().fill(0);

  const Diagnosis d = diagnose();
  SCOPED_TRACE(d.text);
  EXPECT_EQ(d.status, 1);
  EXPECT_TRUE(bridge.meter(0).received.empty()) << "bytes written to a device of another kind";
  EXPECT_TRUE(has(d.devices.at(0), "is not a meter's bridge, left alone"));
  EXPECT_FALSE(has(d.devices.at(1), "FAILED"));
  EXPECT_TRUE(has(d.devices.at(2).substr(d.devices.at(2).find("EEPROM checksum")), "FAILED"));
  EXPECT_TRUE(
      has(d.text, "1 of 2 meter(s) answered every exchange. 1 other device(s) left alone."));
  for (size_t i = 1; i < 3; ++i) EXPECT_FALSE(bridge.meter(i).remote()) << i;
  EXPECT_EQ(bridge.openHandles(), 0u);
}

// Each exchange of the diagnosis failed in turn, in every way: the diagnosis fails, says so in
// the meter's rows, and leaves the meter in local operation with its device closed.
TEST_F(ProbeDiagnoseTest, EveryInjectedFaultFailsLoudly) {
  addMeter();
  const Diagnosis healthy = diagnose();
  ASSERT_EQ(healthy.status, 0) << healthy.text;
  const int exchanges = bridge.meter(0).exchanges();
  ASSERT_GT(exchanges, 20);
  const sim::FaultKind kinds[] = {
      sim::FaultKind::NoReply,     sim::FaultKind::Cut,         sim::FaultKind::WrongEcho,
      sim::FaultKind::WrongLength, sim::FaultKind::BytesBefore, sim::FaultKind::Late,
      sim::FaultKind::BridgeGone,  sim::FaultKind::Babble,
  };
  for (sim::FaultKind kind : kinds) {
    for (int k = 1; k <= exchanges; ++k) {
      SimBridge fresh;
      fresh.add({});
      const std::shared_ptr<sim::SimMeter> m = fresh.device(0).meter;
      m->plan = {{k, kind}};
      ResetUSBLink();
      setBridge(&fresh);
      const Diagnosis d = diagnose();
      setBridge(&bridge);
      if (m->fired.empty()) continue;  // a wrong echo of a reply without one
      SCOPED_TRACE(std::string(sim::faultKindName(kind)) + " at exchange " + std::to_string(k));
      EXPECT_EQ(d.status, 1) << d.text;
      EXPECT_TRUE(has(d.text, "FAILED") || has(d.text, "did not answer")) << d.text;
      EXPECT_EQ(fresh.openHandles(), 0u);
      if (kind != sim::FaultKind::BridgeGone) {
        EXPECT_FALSE(m->remote()) << d.text;
      }
      if (d.status != 1) break;
    }
  }
}

TEST_F(ProbeDiagnoseTest, NoDeviceAtAll) {
  const Diagnosis d = diagnose();
  EXPECT_EQ(d.status, 1);
  EXPECT_TRUE(has(d.text, "Bridge devices: 0"));
  EXPECT_TRUE(has(d.text, "No bridge device is attached"));
}

// The whole way a real port goes: the tty backend, a pseudo-terminal, the served meter.
TEST(ProbeDiagnosePty, EveryExchangeOverThePseudoTerminal) {
  sim::PtyMeterServer meter;
  TtyBridge tty("/nonexistent", {{meter.slavePath(), "Elmar", "PTY1"}});
  ResetUSBLink();
  Bridge* previous = setBridge(&tty);
  const Diagnosis d = diagnose();
  setBridge(previous);
  ResetUSBLink();
  SCOPED_TRACE(d.text);
  EXPECT_EQ(d.status, 0);
  ASSERT_EQ(d.devices.size(), 1u);
  const std::string& port = d.devices.at(0);
  EXPECT_TRUE(has(port, "Device 0: PTY1 \"Elmar\" on " + meter.slavePath()));
  EXPECT_TRUE(has(port, "may open                     yes"));
  EXPECT_TRUE(has(port, "latency timer                unknown"));
  for (const char* x : kExchanges) EXPECT_TRUE(has(port, x)) << x;
  EXPECT_FALSE(has(port, "FAILED"));
  EXPECT_TRUE(has(d.text, "1 of 1 meter(s) answered every exchange."));
}

}  // namespace
}  // namespace zerin
