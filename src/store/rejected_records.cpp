#include "store/rejected_records.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>

#include "store/aside_writer.h"
#include "store/pg_writer.h"
#include "store/schema.h"

namespace zerin {

RejectedFile ParseRejected(const std::string& bytes) {
  RejectedFile file;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    // A last line without its end was cut off while it was written: it is no record.
    if (end == std::string::npos) {
      ++file.unreadable;
      break;
    }
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    StoreRecord r;
    if (line.rfind("# ", 0) == 0) {
      file.notes.push_back(line.substr(2));
    } else if (decodeRecord(line, r)) {
      file.records.push_back(std::move(r));
    } else {
      ++file.unreadable;
    }
  }
  return file;
}

bool ReadRejected(const std::string& path, RejectedFile& file, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  file = ParseRejected(bytes);
  return true;
}

bool ReplayRejected(PgConnection& conn, const std::string& path, ReplayResult& result,
                    std::string& error) {
  RejectedFile file;
  if (!ReadRejected(path, file, error)) return false;
  PgWriter writer(conn);
  if (!MigrateSchema(conn, error)) return false;
  if (!writer.prepare()) {
    error = writer.error();
    return false;
  }
  AsideWriter aside(conn, writer);
  std::vector<StoreRecord> again;
  constexpr size_t kBatch = 2000;
  const std::span<const StoreRecord> all(file.records);
  for (size_t at = 0; at < all.size(); at += kBatch) {
    if (!aside.write(all.subspan(at, std::min(kBatch, all.size() - at)), again)) {
      error = writer.error();
      return false;
    }
  }
  result.refused = static_cast<int64_t>(again.size());
  result.stored = static_cast<int64_t>(file.records.size()) - result.refused;
  for (const StoreRecord& r : file.records) result.samples += isSample(r);
  for (const StoreRecord& r : again) result.samples -= isSample(r);
  result.refusal = aside.lastRefusal();
  if (again.empty()) {
    std::remove(path.c_str());
    std::remove((path + ".pos").c_str());
    return true;
  }
  const std::string fresh = path + ".new";
  std::remove(fresh.c_str());
  std::remove((fresh + ".pos").c_str());
  if (!AppendRejected(fresh, again, result.refusal, error)) return false;
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path;
    return false;
  }
  return true;
}

}  // namespace zerin
