#include "store/pg_writer.h"

#include <algorithm>
#include <type_traits>

#include "store/sample_rows.h"
#include "store/store_text.h"
#include "store/store_time.h"

namespace zerin {

namespace {

// COPY data goes to the connection in pieces of about this size, so that neither this side nor
// the connection ever holds a whole batch of it.
constexpr size_t kPieceBytes = 64 * 1024;

// The server's word for a key that is taken already.
const std::string kUniqueViolation = "23505";

// An array literal of numbers: {1.5,-2,NaN}.
std::string numberArray(const std::vector<double>& v) {
  std::string s = "{";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    AppendServerNumber(s, v[i]);
  }
  return s + '}';
}

std::string integerArray(const std::vector<int>& v) {
  std::string s = "{";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(v[i]);
  }
  return s + '}';
}

}  // namespace

bool PgWriter::prepare() {
  if (!conn_.exec("CREATE TEMP TABLE IF NOT EXISTS samples_stage (LIKE samples INCLUDING DEFAULTS) "
                  "ON COMMIT DELETE ROWS"))
    return fail();
  return true;
}

bool PgWriter::fail() {
  error_ = conn_.error();
  sqlState_ = conn_.sqlState();
  rejected_ = conn_.rejectedData();
  duplicate_ = conn_.sqlState() == kUniqueViolation;
  return false;
}

bool PgWriter::write(std::span<const StoreRecord> records) {
  rejected_ = false;
  binary_ = std::all_of(records.begin(), records.end(), [](const StoreRecord& r) {
    const auto* s = std::get_if<StoreSample>(&r);
    return !s || BinaryEncodable(*s);
  });
  if (attempt(records, false)) return true;
  if (!duplicate_ || conn_.broken()) return false;
  return attempt(records, true);
}

bool PgWriter::attempt(std::span<const StoreRecord> records, bool staged) {
  staged_ = staged;
  duplicate_ = false;
  if (!conn_.exec("BEGIN")) return fail();
  bool ok = true;
  for (const StoreRecord& r : records) {
    if (!(ok = put(r))) break;
  }
  if (ok && flushSamples() && conn_.exec("COMMIT")) return true;
  fail();
  if (copying_) conn_.copyEnd("the batch is not kept");
  copying_ = false;
  piece_.clear();
  counts_.clear();
  conn_.exec("ROLLBACK");
  return false;
}

bool PgWriter::putSample(const StoreSample& s) {
  if (!copying_) {
    const std::string sql = std::string("COPY ") + (staged_ ? "samples_stage " : "samples ") +
                            kSampleColumns + " FROM STDIN" + (binary_ ? " (FORMAT binary)" : "");
    if (!conn_.copyBegin(sql)) return false;
    copying_ = true;
    if (binary_) AppendBinaryCopyHeader(piece_);
  }
  if (counts_.empty() || counts_.back().first != s.run) counts_.emplace_back(s.run, 0);
  ++counts_.back().second;
  if (binary_) {
    AppendBinarySampleRow(piece_, s);
  } else {
    AppendTextSampleRow(piece_, s);
  }
  return piece_.size() < kPieceBytes || sendPiece();
}

bool PgWriter::sendPiece() {
  if (!conn_.copyPut(piece_.data(), piece_.size())) return false;
  piece_.clear();
  return true;
}

bool PgWriter::flushSamples() {
  if (!copying_) return true;
  if (binary_) AppendBinaryCopyTrailer(piece_);
  if (!sendPiece()) return false;
  copying_ = false;
  if (!conn_.copyEnd()) return false;
  // Each run's count of samples grows in the same transaction as its samples, by those kept.
  if (staged_) {
    counts_.clear();
    const std::string columns = kSampleColumns;
    const std::string names = columns.substr(1, columns.size() - 2);
    return conn_.exec("WITH kept AS (INSERT INTO samples " + columns + " SELECT " + names +
                      " FROM samples_stage ON CONFLICT DO NOTHING RETURNING run) "
                      "INSERT INTO run_totals (run, samples) "
                      "SELECT run, count(*) FROM kept GROUP BY run ON CONFLICT (run) "
                      "DO UPDATE SET samples = run_totals.samples + excluded.samples") &&
           conn_.exec("TRUNCATE samples_stage");
  }
  for (const auto& [run, count] : counts_) {
    const std::string n = std::to_string(count);
    if (!conn_.execParams("INSERT INTO run_totals (run, samples) VALUES ($1, $2) ON CONFLICT (run) "
                          "DO UPDATE SET samples = run_totals.samples + excluded.samples",
                          {run.c_str(), n.c_str()}))
      return false;
  }
  counts_.clear();
  return true;
}

std::string PgWriter::text(const std::string& s) const {
  return TextForDatabase(s, conn_.serverEncoding());
}

bool PgWriter::putStation(const std::string& station) {
  const std::string name = text(station);
  return conn_.execParams("INSERT INTO stations (name) VALUES ($1) ON CONFLICT DO NOTHING",
                          {name.c_str()});
}

bool PgWriter::putRunMeter(const std::string& run, const StoreMeter& m) {
  const std::string slot = std::to_string(m.slot), product = std::to_string(m.product),
                    wave = std::to_string(m.waveLength), gain = std::to_string(m.gain);
  return conn_.execParams(
      "INSERT INTO run_meters (run, slot, description, serial, product, firmware, "
      "wavelength_nm, gain) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
      "ON CONFLICT DO NOTHING",
      {run.c_str(), slot.c_str(), text(m.description).c_str(), text(m.serial).c_str(),
       product.c_str(), text(m.firmware).c_str(), wave.c_str(), gain.c_str()});
}

bool PgWriter::putRow(const StoreRunStart& r) {
  if (!putStation(r.station)) return false;
  const std::string period = std::to_string(r.periodMs);
  const std::string measuredSlots = integerArray(r.measuredSlots);
  if (!conn_.execParams(
          "INSERT INTO runs (run, station, started_at, mode, period_ms, relative, "
          "comment, program_version, slots) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
          "ON CONFLICT DO NOTHING",
          {r.run.c_str(), text(r.station).c_str(), WithZone(r.startedAt).c_str(),
           text(r.mode).c_str(), period.c_str(), r.relative ? "t" : "f", text(r.comment).c_str(),
           text(r.programVersion).c_str(), measuredSlots.c_str()}))
    return false;
  for (const StoreMeter& m : r.meters)
    if (!putRunMeter(r.run, m)) return false;
  return true;
}

bool PgWriter::putRow(const StoreReferences& r) {
  const std::string seq = std::to_string(r.seq), values = numberArray(r.values);
  return conn_.execParams(
      "INSERT INTO run_references (run, seq, captured_at, readings) "
      "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
      {r.run.c_str(), seq.c_str(), WithZone(r.capturedAt).c_str(), values.c_str()});
}

bool PgWriter::putRow(const StoreEvent& r) {
  const std::string seq = std::to_string(r.seq);
  return conn_.execParams(
      "INSERT INTO events (run, seq, at, kind, text) VALUES ($1, $2, $3, $4, $5) "
      "ON CONFLICT DO NOTHING",
      {r.run.c_str(), seq.c_str(), WithZone(r.at).c_str(), text(r.kind).c_str(),
       text(r.text).c_str()});
}

bool PgWriter::putRow(const StoreRunEnd& r) {
  return conn_.execParams("UPDATE runs SET ended_at = $2, ended_how = $3 WHERE run = $1",
                          {r.run.c_str(), WithZone(r.endedAt).c_str(), text(r.how).c_str()});
}

bool PgWriter::putRow(const StoreBulkRun& r) {
  if (!putStation(r.station)) return false;
  std::string length, rate;
  AppendServerNumber(length, r.lengthSeconds);
  AppendServerNumber(rate, r.rate);
  const std::string blocks = std::to_string(r.blocks);
  return conn_.execParams(
      "INSERT INTO bulk_runs (run, station, started_at, length_s, rate_hz, blocks, "
      "fidelity, file_name, program_version) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
      "ON CONFLICT DO NOTHING",
      {r.run.c_str(), text(r.station).c_str(), WithZone(r.startedAt).c_str(), length.c_str(),
       rate.c_str(), blocks.c_str(), text(r.fidelity).c_str(), text(r.fileName).c_str(),
       text(r.programVersion).c_str()});
}

bool PgWriter::put(const StoreRecord& record) {
  if (const auto* s = std::get_if<StoreSample>(&record)) return putSample(*s);
  // Everything else keeps its place after the samples before it.
  if (!flushSamples()) return false;
  return std::visit(
      [this](const auto& r) -> bool {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, StoreSample>) {
          return true;  // samples are handled above
        } else {
          return putRow(r);
        }
      },
      record);
}

}  // namespace zerin
