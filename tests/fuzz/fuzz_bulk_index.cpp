// Fuzz target for the min/max index file: any bytes as an index, and a real index of a small
// bulk file changed by the input. Opening never trusts bytes whose checksums do not hold, and
// the view then draws exactly what reading every record draws (the index rebuilt). Changes
// sealed with fresh checksums (an index this code did not write) must not crash the view.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bulk/bulk_index.h"
#include "bulk/bulk_store.h"
#include "bulk/bulk_view.h"
#include "rack/channel_history.h"
#include "seams/prompts.h"

namespace {

using namespace zerin;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_bulk_index: %s\n", what);
    std::abort();
  }
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A calibrated 24-channel meter; no bridge is needed to convert.
struct Rig {
  TUSBOPM meter;
  DeviceRack rack;
  ChannelHistory acq;
  ScriptedPrompts prompts;
  std::string bulk = (std::filesystem::temp_directory_path() /
                      ("zerin_fuzz_index_" + std::to_string(::getpid()) + ".bin"))
                         .string();
  std::vector<uint8_t> index;
  Rig() {
    setPrompts(&prompts);
    meter.mfgProductID = 420;
    for (int w = 0; w < 8; ++w)
      for (int c = 0; c < 24; ++c) meter.calTable[w][c] = {0, uint16_t(4000 + 40 * c), 2, -3.5};
    for (int c = 0; c < 24; ++c) meter.chBuffer[c].waveIndex = 5;
    rack.USBopm[0] = &meter;
    rack.USBDevices = 1;
    rack.totalChannels = 24;
    // 300 blocks of readings on changing gains, some missing, over 3 minutes.
    std::vector<uint8_t> file(301 * kBulkRecordBytes, 0);
    WriteHeader(file.data(), {0, 3, 0, 300});
    uint32_t x = 12345;
    for (int r = 1; r <= 300; ++r) {
      uint8_t* rec = file.data() + r * kBulkRecordBytes;
      for (size_t i = 0; i < kBulkBlockBytes; i += 3) {
        x = x * 1103515245 + 12345;
        const uint32_t adc = 100 + (x >> 8) % 30000;
        rec[i] = adc & 0xFF;
        rec[i + 1] = adc >> 8;
        rec[i + 2] = (x >> 28) == 0 ? kMissingSampleGain : (r / 40 + (x >> 30)) % 8;
      }
      const int q = r * 150;  // 0.6 s a block
      WriteStamp(rec, {10, q / 250 / 60, q / 250 % 60, q % 250});
    }
    writeAll(bulk, file);
    check(BuildBulkIndex(bulk).written, "no index for the fuzz file");
    index = readAll(BulkIndexPath(bulk));
  }
  ~Rig() {
    rack.USBopm[0] = nullptr;
    std::remove(bulk.c_str());
    std::remove(BulkIndexPath(bulk).c_str());
  }
};

struct Points final : BulkGraphSink {
  void clear() override { points.clear(); }
  void addPoint(int c, double x, double y) override { points.push_back({double(c), x, y}); }
  void addEnvelope(int c, double x, double mn, double mx) override {
    points.push_back({double(c) + 100, x, mn});
    points.push_back({double(c) + 200, x, mx});
  }
  std::vector<std::array<double, 3>> points;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  rig.prompts.asked.clear();

  // Any bytes as an index of the file: refused unless they are its index.
  uint64_t fingerprint = 0, bulkSize = 0;
  check(BulkFingerprint(rig.bulk, fingerprint, bulkSize), "no fingerprint");
  {
    BulkIndex any;
    if (any.openBytes(data, size, bulkSize, fingerprint))
      check(std::vector<uint8_t>(data, data + size) == rig.index, "foreign bytes accepted");
  }

  // The real index with the input's changes: (offset, value) pairs; the first byte's low bit
  // seals them with fresh checksums.
  std::vector<uint8_t> bytes = rig.index;
  const bool seal = size > 0 && (data[0] & 1);
  for (size_t i = 1; i + 4 < size; i += 5) {
    const uint32_t at = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % bytes.size();
    bytes[at] = data[i + 3] ^ data[i + 4];
  }
  if (seal) SealBulkIndex(bytes);
  BulkSession session;
  check(LoadBulkFile(session, rig.bulk).loaded, "the fuzz file was refused");
  writeAll(BulkIndexPath(rig.bulk), bytes);

  BulkView view(rig.rack, rig.acq, session);
  Points sink;
  view.sink = &sink;
  view.options.envelope = true;
  view.options.ticked.fill(true);
  auto byte = [&](size_t i) { return size > i ? data[i] : uint8_t{0}; };
  const BulkWindow window{0, byte(1) % 3, byte(2) % 60, 0, byte(3) % 3, byte(4) % 60 + 1};
  for (const BulkWindow& w : {WholeRunWindow(session.header), window}) {
    std::vector<std::array<double, 3>> results[2];
    for (int m = 0; m < 2; ++m) {
      rig.acq.lastAbsPower.fill(-42);
      view.options.useIndex = m == 0;
      check(view.DisplayBulkGraph(w).ran, "the view did not run");
      results[m] = sink.points;
    }
    if (!seal) check(results[0] == results[1], "a view from a damaged index differs");
    writeAll(BulkIndexPath(rig.bulk), bytes);
  }
  return 0;
}
