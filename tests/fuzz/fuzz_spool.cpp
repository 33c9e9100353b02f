// The spool and the file of refused records read back whatever a crash, a full disk or a stray
// write left at their end: nothing breaks, and every whole record written before the damage
// comes back, in its order. Any line that reads as a record reads the same once written again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/rejected_records.h"
#include "store/spool.h"
#include "store/store_records.h"

namespace {

using namespace zerin;

// `n` whole records, of every kind in turn.
std::vector<StoreRecord> wholeRecords(int n) {
  std::vector<StoreRecord> out;
  for (int i = 0; i < n; ++i) {
    switch (i % 4) {
      case 0:
        out.push_back(StoreRunStart{"r",
                                    "st\tation",
                                    "2026-12-12 10:00:00.000+01:00",
                                    "timed",
                                    500,
                                    true,
                                    "lot\n7",
                                    "1.0",
                                    {0, 25},
                                    {{0, "Elmar", "FT1", 420, "1", 1550, -1}}});
        break;
      case 1:
        out.push_back(
            StoreSample{"r", i, "2026-12-12 10:00:01.000+01:00", 21.5, {-1.5, 1e-300}, {0, 1}});
        break;
      case 2:
        out.push_back(StoreEvent{"r", i, "2026-12-12 10:00:02.000", "meter", "lost \\ again"});
        break;
      default:
        out.push_back(StoreRunEnd{"r", "2026-12-12 10:00:03.000", "stopped"});
    }
  }
  return out;
}

const std::string& spoolPath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("zerin-fuzz-spool-" + std::to_string(getpid()) + ".spool"))
                                      .string();
  return path;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<StoreRecord> whole = wholeRecords(data[0] % 9);
  std::string bytes;
  for (const StoreRecord& r : whole) bytes += encodeRecord(r) + '\n';
  const std::string damage(reinterpret_cast<const char*>(data + 1), size - 1);

  // The spool, drained in chunks as the store's worker does.
  const std::string& path = spoolPath();
  std::remove((path + ".pos").c_str());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes << damage;
  }
  std::vector<std::string> back;
  {
    Spool spool(path);
    check(spool.waitingSamples() >= 0);
    int64_t at = -1;
    while (!spool.empty()) {
      const Spool::Chunk chunk = spool.front(3);
      check(chunk.endPos > at);  // always forward
      at = chunk.endPos;
      for (const StoreRecord& r : chunk.records) back.push_back(encodeRecord(r));
      spool.consumed(chunk);
    }
  }
  check(back.size() >= whole.size());
  for (size_t i = 0; i < whole.size(); ++i) check(back[i] == encodeRecord(whole[i]));
  std::remove(path.c_str());
  std::remove((path + ".pos").c_str());

  // The file of refused records, read whole.
  const RejectedFile rejected = ParseRejected(bytes + damage);
  check(rejected.records.size() >= whole.size());
  for (size_t i = 0; i < whole.size(); ++i)
    check(encodeRecord(rejected.records[i]) == encodeRecord(whole[i]));

  // A line of any bytes: read, written and read again, it stays the same.
  StoreRecord r, again;
  const std::string line = damage.substr(0, damage.find('\n'));
  if (decodeRecord(line, r)) {
    const std::string written = encodeRecord(r);
    check(decodeRecord(written, again));
    check(encodeRecord(again) == written);
  }
  return 0;
}
