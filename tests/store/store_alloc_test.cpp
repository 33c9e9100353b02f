// What a sample costs the cycle that feeds the store: once the run is going, the run's adapter
// and the sink take a sample of 48 slots without allocating, whatever the worker does with the
// samples before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "pg_fixture.h"
#include "rack/channel_map.h"
#include "run/acquisition.h"
#include "store/run_feed.h"
#include "store/store_sink.h"
#include "simulator/sim_bridge.h"

namespace {
// Allocations made by each thread: the test counts only its own, the worker's are its business.
thread_local int64_t allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zerin::test {
namespace {

// Two simulated meters, every channel ticked.
struct TwoMeters {
  TwoMeters() {
    ResetUSBLink();
    for (const auto& c : simulatedRack(2)) bridge.add(c);
    setBridge(&bridge);
    DeviceSelection sel;
    sel.usbDevices = 2;
    sel.selection = {0, 1};
    opened = rack.OpenDevices(sel, [](const std::string&) {}) == DeviceRack::OpenResult::Opened;
    for (int g = 0; g < rack.totalChannels; ++g) rack.record(g)->active = true;
    map.Fill();
  }
  ~TwoMeters() {
    rack.CloseAll();
    setBridge(nullptr);
    ResetUSBLink();
  }
  SimBridge bridge;
  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
  bool opened = false;
};

class StoreAllocationTest : public PgTest {};

TEST_F(StoreAllocationTest, ASampleAllocatesNothingOnceTheRunIsGoing) {
  TwoMeters r;
  ASSERT_TRUE(r.opened);
  ASSERT_EQ(r.rack.totalChannels, 48);
  StoreConfig config;
  config.conninfo = conninfo();
  config.spoolPath = path("store.spool");
  config.station = "station-7";
  // A batch goes when 16 samples wait, and only then: each round below is one batch.
  config.batchRecords = 16;
  config.flushMillis = 60000;
  StoreSink sink(config);
  StoreRunFeed feed(sink, r.acq, r.rack, r.map);
  feed.runStarted("continuous", 0, false, "");

  int n = 0;
  const LocalDateTime when{2026, 12, 12, 10, 0, 0, 125};
  for (int round = 0; round < 6; ++round) {
    const int64_t before = allocations;
    for (int i = 0; i < 16; ++i, ++n) {
      feed.beginSample(n, when, "10:00:00.125", 21.5, "1550");
      for (int g = 0; g < r.rack.totalChannels; ++g) feed.value(g, -10.0 - g - n);
      feed.endSample();
    }
    // The first rounds fill the pool of records and the queue's room.
    if (round >= 2) {
      EXPECT_EQ(allocations - before, 0) << "round " << round;
    }
    // Stored, and the records handed back with the news.
    ASSERT_TRUE(waitFor([&] { return sink.status().stored == n; }))
        << StoreStatusText(sink.status());
  }
  feed.runEnded("stopped");
  EXPECT_EQ(sink.close(5000).waiting, 0);
  EXPECT_EQ(scalar("SELECT count(*) || ' ' || sum(readings[48]) FROM samples"), "96 -10032");
}

}  // namespace
}  // namespace zerin::test
