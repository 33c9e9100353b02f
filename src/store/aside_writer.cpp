#include "store/aside_writer.h"

#include <algorithm>

#include "store/spool.h"

namespace zerin {

namespace {

// The server's word for a row whose run is not in its table.
const std::string kForeignKeyViolation = "23503";

}  // namespace

const std::string& RunOf(const StoreRecord& r) {
  return std::visit([](const auto& x) -> const std::string& { return x.run; }, r);
}

bool AsideWriter::write(std::span<const StoreRecord> records, std::vector<StoreRecord>& aside) {
  if (records.empty()) return true;
  if (!refusedRuns_.empty() &&
      std::any_of(records.begin(), records.end(),
                  [this](const StoreRecord& r) { return refusedRun(r); })) {
    std::vector<StoreRecord> rest;
    for (const StoreRecord& r : records) (refusedRun(r) ? aside : rest).push_back(r);
    return write(rest, aside);
  }
  if (writer_.write(records)) return true;
  if (!writer_.rejectedData() || conn_.broken()) return false;
  if (records.size() == 1) {
    const StoreRecord& r = records.front();
    if (std::holds_alternative<StoreRunStart>(r) || writer_.sqlState() == kForeignKeyViolation)
      refusedRuns_.insert(RunOf(r));
    lastRefusal_ = writer_.error();
    aside.push_back(r);
    return true;
  }
  const size_t half = records.size() / 2;
  return write(records.first(half), aside) && write(records.subspan(half), aside);
}

bool AppendRejected(const std::string& path, const std::vector<StoreRecord>& records,
                    const std::string& why, std::string& error) {
  Spool file(path);
  return file.append(records, error, why);
}

}  // namespace zerin
