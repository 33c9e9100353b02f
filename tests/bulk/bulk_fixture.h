// Bulk tests: one simulated meter opened into a rack through the real link and driver, on a
// fake clock, with scripted prompts, a temporary folder, and helpers that write bulk files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bulk/bulk_file.h"
#include "bulk/bulk_session.h"
#include "bulk/bulk_sinks.h"
#include "run/acquisition.h"
#include "support/sim_fixture.h"

namespace zerin::testing {

// Points and calls a sink received.
struct RecordingSink : BulkGraphSink {
  struct Point {
    int channel;
    double x, y;
  };
  void clear() override {
    ++clears;
    points.clear();
    envelope.clear();
  }
  void setBottomRange(double min, double max) override { range = {min, max}; }
  void addPoint(int channel, double x, double y) override { points.push_back({channel, x, y}); }
  void addEnvelope(int channel, double x, double min, double max) override {
    envelope.push_back({channel, x, min, max});
  }
  std::vector<Point> of(int channel) const {
    std::vector<Point> out;
    for (const Point& p : points)
      if (p.channel == channel) out.push_back(p);
    return out;
  }
  struct Envelope {
    int channel;
    double x, min, max;
  };
  int clears = 0;
  std::pair<double, double> range{};
  std::vector<Point> points;
  std::vector<Envelope> envelope;
};

class BulkTest : public SimRackTest {
 protected:
  BulkTest() {
    static std::atomic<int> counter{0};
    dir = (std::filesystem::temp_directory_path() /
           ("zerin_bulk_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
              .string();
    std::filesystem::create_directories(dir);
    session.folder = dir;
  }
  ~BulkTest() override {
    rack.CloseAll();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // A meter with steady, noiseless channels: channel c at -10 - c dBm.
  static sim::MeterConfig quietMeter() {
    sim::MeterConfig config;
    for (int c = 0; c < 24; ++c) config.channelSignals[c] = {sim::SignalKind::Constant, -10.0 - c};
    return config;
  }
  void openMeter(const sim::MeterConfig& config = quietMeter()) {
    addMeter(config);
    DeviceSelection sel;
    sel.usbDevices = 1;
    sel.selection = {0};
    ASSERT_EQ(rack.OpenDevices(sel, [](const std::string&) {}), DeviceRack::OpenResult::Opened);
  }
  TUSBOPM& opm() { return *rack.meter(0); }
  sim::SimMeter& sim() { return bridge.meter(0); }

  // The bytes the meter reports for `dbm` on channel c (its own inversion of the host's
  // conversion, so converting them gives dbm back within the ADC's resolution).
  std::array<uint8_t, 3> sampleFor(int c, double dbm) {
    const sim::Signal kept = sim().config().channelSignals[c];
    sim().setSignal(c, {sim::SignalKind::Constant, dbm});
    uint16_t adc = 0;
    uint8_t gain = 0;
    sim().reading(c, adc, gain);
    sim().setSignal(c, kept);
    return {static_cast<uint8_t>(adc & 0xFF), static_cast<uint8_t>(adc >> 8), gain};
  }
  static void putSample(uint8_t* block, int scan, int c, const std::array<uint8_t, 3>& s) {
    uint8_t* p = block + bulkSampleOffset(scan, c);
    p[0] = s[0];
    p[1] = s[1];
    p[2] = s[2];
  }

  // Stamp of a record taken `seconds` after 10:00:00.
  static BulkStamp stampAt(double seconds) {
    const long long q = static_cast<long long>(seconds * 250 + 0.5);  // quarters of 4 ms
    const long long s = q / 250;
    return {static_cast<int>(10 + s / 3600), static_cast<int>(s / 60 % 60),
            static_cast<int>(s % 60), static_cast<int>(q % 250)};
  }

  // Writes a bulk file of `blocks` records evenly stamped over `minutes`, with the header a
  // capture would write. `fill(block, record)` fills the 3600 sample bytes of each record.
  std::string writeBulkFile(const std::string& name, long long blocks, double minutes,
                            const std::function<void(uint8_t*, long long)>& fill) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::vector<uint8_t> record(kBulkRecordBytes, 0);
    const HmsSplit t = SplitMinutes(minutes > 0 ? minutes : 1.0 / 60);  // 0 counts as 1 s
    std::vector<uint8_t> header(kBulkRecordBytes, 0);
    WriteHeader(header.data(), {t.hours, t.minutes, t.seconds, static_cast<int>(blocks & 0xFFFF)});
    out.write(reinterpret_cast<const char*>(header.data()), kBulkRecordBytes);
    for (long long k = 0; k < blocks; ++k) {
      fill(record.data(), k);
      const double at = blocks > 1 ? minutes * 60.0 * k / (blocks - 1) : 0;
      WriteStamp(record.data(), stampAt(at));
      out.write(reinterpret_cast<const char*>(record.data()), kBulkRecordBytes);
    }
    return path;
  }
  // Every sample of every record: channel c at `level(c)` dBm.
  std::function<void(uint8_t*, long long)> steady(const std::function<double(int)>& level) {
    std::array<std::array<uint8_t, 3>, 24> s;
    for (int c = 0; c < 24; ++c) s[c] = sampleFor(c, level(c));
    return [s](uint8_t* block, long long) {
      for (int scan = 0; scan < 50; ++scan)
        for (int c = 0; c < 24; ++c) putSample(block, scan, c, s[c]);
    };
  }
  // Makes `path` the current bulk file as a capture or a load would (header as written).
  void useFile(const std::string& path, long long blocks, double minutes) {
    session.bulkFile = path;
    session.blocks = blocks;
    const HmsSplit t = SplitMinutes(minutes > 0 ? minutes : 1.0 / 60);
    session.header = {t.hours, t.minutes, t.seconds, static_cast<int>(blocks & 0xFFFF)};
    session.bucket = BucketOf(blocks, HeaderLengthMinutes(session.header));
  }
  static std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string dir;
  BulkSession session;
  DeviceRack rack;
  ChannelMap map{rack};
  Acquisition acq{rack, map};
};

}  // namespace zerin::testing
