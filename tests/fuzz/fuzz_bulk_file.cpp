// Fuzz target for bulk files: any bytes as a file to load. The load never fails in any other way
// than refusing the file with a message. The same bytes, mended into a well-formed bulk file
// (whole records, a header that counts them, stamps that are times of day), must load; the
// analysis view over its whole run and over a window taken from the bytes must give the same
// points whether each bucket's extremes or every reading are converted; and the export of the
// window must run to its end.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bulk/bulk_export.h"
#include "bulk/bulk_index.h"
#include "bulk/bulk_store.h"
#include "bulk/bulk_view.h"
#include "rack/channel_history.h"
#include "seams/prompts.h"

namespace {

using namespace zerin;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_bulk_file: %s\n", what);
    std::abort();
  }
}

std::string tempPath(const char* name) {
  // The machine's temporary folder (TMPDIR), which need not be /tmp.
  return (std::filesystem::temp_directory_path() /
          ("zerin_fuzz_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "cannot write the input file");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// A calibrated 24-channel meter with plausible tables; no bridge is needed to convert.
struct Rig {
  TUSBOPM meter;
  DeviceRack rack;
  ChannelHistory acq;
  ScriptedPrompts prompts;
  Rig() {
    setPrompts(&prompts);
    meter.mfgProductID = 420;
    for (int w = 0; w < 8; ++w)
      for (int c = 0; c < 24; ++c) meter.calTable[w][c] = {0, uint16_t(4000 + 40 * c), 2, -3.5};
    for (int c = 0; c < 24; ++c) {
      TCHRecord& r = meter.chBuffer[c];
      r.waveIndex = 5;
      for (int g = 0; g < 8; ++g) {
        r.offset[g] = (3 * c + 2 * g) % 21 - (c == 7 ? 40000 : 0);
        r.gainAdj[g] = ((7 * c + 5 * g) % 21 - 10) / 100.0;
      }
    }
    meter.chBuffer[11].gainAdj[4] = std::nan("");  // a gain that never converts
    rack.USBopm[0] = &meter;
    rack.USBDevices = 1;
    rack.totalChannels = 24;
  }
  ~Rig() { rack.USBopm[0] = nullptr; }
};

// Whole records (2..12), the header counting them with a test length, plausible stamps.
std::vector<uint8_t> mended(const uint8_t* data, size_t size) {
  const size_t records =
      std::clamp<size_t>((size + kBulkRecordBytes - 1) / kBulkRecordBytes, 2, 12);
  std::vector<uint8_t> file(records * kBulkRecordBytes, 0);
  for (size_t i = 0; i < file.size() && size > 0; ++i) file[i] = data[i % size];
  BulkHeader h = ReadHeader(file.data());
  h.minutes %= 60;
  h.seconds %= 60;
  h.blockCount = static_cast<int>(records - 1);
  WriteHeader(file.data(), h);
  for (size_t r = 1; r < records; ++r) {
    uint8_t* rec = file.data() + r * kBulkRecordBytes;
    BulkStamp s = ReadStamp(rec);
    s.minute %= 60;
    s.second %= 60;
    s.quarterMs %= 250;
    WriteStamp(rec, s);
  }
  return file;
}

struct Points final : BulkGraphSink {
  void clear() override { points.clear(); }
  void addPoint(int c, double x, double y) override { points.push_back({double(c), x, y}); }
  void addEnvelope(int c, double x, double mn, double mx) override {
    points.push_back({double(c) + 100, x, mn});
    points.push_back({double(c) + 200, x, mx});
  }
  std::vector<std::array<double, 3>> points;
};

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  // The two files of the inputs, removed when the run ends.
  static const struct Files {
    std::string raw = tempPath("raw.bin"), good = tempPath("good.bin");
    ~Files() {
      for (const std::string& f : {raw, good}) {
        std::remove(f.c_str());
        std::remove(BulkIndexPath(f).c_str());  // the min/max index the load builds
      }
    }
  } files;
  const std::string& raw = files.raw;
  const std::string& good = files.good;
  rig.prompts.asked.clear();

  // Any bytes: loaded or refused with a message, nothing else.
  writeFile(raw, data, size);
  BulkSession session;
  const BulkLoadResult r = LoadBulkFile(session, raw);
  check(r.loaded == rig.prompts.asked.empty(), "a refusal without a message, or the reverse");
  check(r.loaded || session.bulkFile.empty(), "a refused file became current");

  // Mended: loads, and the view's two ways of reducing readings agree.
  const std::vector<uint8_t> file = mended(data, size);
  writeFile(good, file.data(), file.size());
  const BulkLoadResult g = LoadBulkFile(session, good);
  check(g.loaded, "a well-formed bulk file was refused");

  const uint8_t* b = data;
  auto byte = [&](size_t i) { return size > i ? b[i] : uint8_t{0}; };
  BulkWindow window{byte(0) % 3, byte(1) % 60, byte(2) % 60, 0, byte(3) % 3, byte(4) % 60 + 1};
  BulkView view(rig.rack, rig.acq, session);
  Points sink;
  view.sink = &sink;
  view.options.envelope = true;
  for (int c = 0; c < 24; ++c) view.options.ticked[c] = (byte(5 + c / 8) >> (c % 8) & 1) || c == 3;
  view.options.relative = byte(8) & 1;
  view.SelectRate(byte(9) % 21 - 1);
  for (const BulkWindow& w : {WholeRunWindow(session.header), window}) {
    std::vector<std::array<double, 3>> results[2];
    std::array<double, 24> last[2];
    long long invalid[2];
    const ExtremesMethod methods[] = {ExtremesMethod::Fastest, ExtremesMethod::EveryReading};
    for (int m = 0; m < 2; ++m) {
      rig.acq.lastAbsPower.fill(-42);
      view.options.method = methods[m];
      const BulkViewResult v = view.DisplayBulkGraph(w);
      check(v.ran, "the view did not run");
      results[m] = sink.points;
      last[m] = rig.acq.lastAbsPower;
      invalid[m] = v.invalidReadings;
    }
    check(invalid[0] == invalid[1], "invalid readings counted differently");
    check(results[0].size() == results[1].size(), "a different number of points");
    for (size_t i = 0; i < results[0].size(); ++i)
      for (int k = 0; k < 3; ++k)
        check(same(results[0][i][k], results[1][i][k]), "a point differs");
    for (int c = 0; c < 24; ++c) check(same(last[0][c], last[1][c]), "last values differ");
  }

  // The export of the window, to nowhere.
  TFiles csv;
  csv.sepChar = ',';
  BulkExport exporter(rig.rack, rig.acq, session, csv);
  BulkExportRequest request;
  request.fileName = "/dev/null";
  request.append = true;
  request.window = window;
  request.ticked = view.options.ticked;
  request.relative = view.options.relative;
  const BulkExportResult e = exporter.WriteToFile(request);
  check(e.written, "the export failed");
  return 0;
}
