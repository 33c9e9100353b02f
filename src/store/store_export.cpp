#include "store/store_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "storage/csv_layout.h"
#include "storage/files.h"
#include "storage/regional.h"
#include "storage/workbook.h"
#include "storage/workbook_error.h"
#include "storage/workbook_layout.h"
#include "storage/workbook_writer.h"
#include "store/schema.h"
#include "store/store_time.h"

namespace zerin {

namespace {

// An instant as milliseconds since 1970 UTC, shown in this station's local time.
std::string millis(const char* column) {
  return std::string("(extract(epoch FROM ") + column + ") * 1000)::bigint";
}

std::string field(PGresult* r, int row, int col) {
  return PQgetisnull(r, row, col) ? std::string() : std::string(PQgetvalue(r, row, col));
}

// Milliseconds since 1970 UTC as the server wrote them, in local time.
LocalDateTime parseTime(const std::string& s) { return LocalTimeOf(std::atoll(s.c_str())); }

// An array's text form, "{1.5,NaN,-3}", as numbers.
std::vector<double> parseNumbers(const std::string& s) {
  std::vector<double> v;
  size_t i = 1;
  while (i < s.size() && s[i] != '}') {
    size_t end = s.find_first_of(",}", i);
    if (end == std::string::npos) end = s.size();
    const std::string item = s.substr(i, end - i);
    double x = std::numeric_limits<double>::quiet_NaN();
    if (item != "NaN") std::from_chars(item.data(), item.data() + item.size(), x);
    v.push_back(x);
    i = end + 1;
  }
  return v;
}

struct RunHead {
  std::string run, startedAt, comment;
  std::vector<int> measuredSlots;
  int waveLength = 0;
  struct Reference {
    std::string at;
    std::vector<double> values;
  };
  std::vector<Reference> references;
};

bool readHead(PgConnection& conn, const std::string& prefix, RunHead& head, std::string& error) {
  if (DatabaseSchemaVersion(conn) == 0) {
    error = "no run " + prefix + " in the store (it holds no runs yet)";
    return false;
  }
  const std::string pattern = prefix + "%";
  PgResult r =
      conn.query("SELECT run::text, " + millis("started_at") +
                     ", comment, slots::text FROM runs WHERE run::text LIKE $1 ORDER BY started_at",
                 {pattern.c_str()});
  if (!r) {
    error = conn.error();
    return false;
  }
  if (PQntuples(r.get()) != 1) {
    error = PQntuples(r.get()) == 0 ? "no run " + prefix + " in the store"
                                    : "more than one run begins with " + prefix;
    return false;
  }
  head.run = field(r.get(), 0, 0);
  head.startedAt = field(r.get(), 0, 1);
  head.comment = field(r.get(), 0, 2);
  for (double g : parseNumbers(field(r.get(), 0, 3)))
    head.measuredSlots.push_back(static_cast<int>(g));
  // The wavelength of the data file's records: the first meter's.
  PgResult m =
      conn.query("SELECT wavelength_nm FROM run_meters WHERE run = $1 ORDER BY slot LIMIT 1",
                 {head.run.c_str()});
  if (m && PQntuples(m.get()) == 1) head.waveLength = std::atoi(PQgetvalue(m.get(), 0, 0));
  PgResult refs = conn.query("SELECT " + millis("captured_at") +
                                 ", readings::text FROM run_references WHERE run = $1 "
                                 "ORDER BY seq",
                             {head.run.c_str()});
  if (!refs) {
    error = conn.error();
    return false;
  }
  for (int i = 0; i < PQntuples(refs.get()); ++i)
    head.references.push_back({field(refs.get(), i, 0), parseNumbers(field(refs.get(), i, 1))});
  return true;
}

// The data file layouts, fed sample by sample.
class Layout {
 public:
  virtual ~Layout() = default;
  virtual void start(const RunHead& head) = 0;
  virtual void sample(int64_t index, const LocalDateTime& at, double temperature,
                      const std::vector<double>& values) = 0;
  virtual void finish() = 0;
};

class CsvLayout final : public Layout {
 public:
  explicit CsvLayout(std::string fileName) : fileName_(std::move(fileName)) {
    files_.sepChar = files_.regional.csvSeparator;
  }
  void start(const RunHead& head) override {
    const LocalDateTime t = parseTime(head.startedAt);
    if (!files_.OpenFile(fileName_, csvTitleLine(dateText(t, files_.regional),
                                                 timeText(t, files_.regional), files_.sepChar)))
      throw std::runtime_error("cannot write " + fileName_);
    const std::vector<double> none(head.measuredSlots.size(), 0.0);
    const RunHead::Reference* ref = head.references.empty() ? nullptr : &head.references[0];
    files_.WriteRecord(
        csvReferenceRecord(timeText(parseTime(ref ? ref->at : head.startedAt), files_.regional),
                           head.waveLength, ref ? ref->values : none, files_.regional));
    files_.WriteRecord(csvColumnTitleRecord(head.comment, head.measuredSlots));
    waveText_ = std::to_string(head.waveLength);
  }
  void sample(int64_t, const LocalDateTime& at, double temperature,
              const std::vector<double>& values) override {
    files_.WriteRecord(csvSampleRecord(dateText(at, files_.regional), sampleTimeStamp(at),
                                       temperature, waveText_, values, files_.regional));
  }
  void finish() override {}

 private:
  std::string fileName_;
  TFiles files_;
  std::string waveText_;
};

class XlsLayout final : public Layout {
 public:
  explicit XlsLayout(std::string fileName) : fileName_(std::move(fileName)) {}
  void start(const RunHead& head) override {
    const RegionalFormats f = userRegionalFormats();
    const LocalDateTime t = parseTime(head.startedAt);
    InitWorkbook(book_, place_, fileName_, true, dateText(t, f), timeText(t, f));
    std::vector<XlsSlotValue> refs;
    for (size_t i = 0; i < head.measuredSlots.size(); ++i) {
      const double v = head.references.empty() || i >= head.references[0].values.size()
                           ? 0.0
                           : head.references[0].values[i];
      refs.push_back({head.measuredSlots[i], v});
    }
    WriteBlockStart(book_, place_, head.comment, refs);
    slots_ = head.measuredSlots;
    waveText_ = std::to_string(head.waveLength);
  }
  void sample(int64_t index, const LocalDateTime& at, double temperature,
              const std::vector<double>& values) override {
    const RegionalFormats& f = regional_;
    const std::string date = dateText(at, f), stamp = sampleTimeStamp(at);
    std::vector<XlsSlotValue> cells;
    for (size_t i = 0; i < slots_.size() && i < values.size(); ++i)
      if (!std::isnan(values[i])) cells.push_back({slots_[i], values[i]});
    WriteSampleRow(book_, place_, static_cast<int>(index),
                   XlsSample{date, stamp, temperature, waveText_, cells});
  }
  void finish() override { WriteWorkbook(book_); }

 private:
  std::string fileName_;
  Workbook book_;
  XlsPlacement place_;
  std::vector<int> slots_;
  std::string waveText_;
  RegionalFormats regional_ = userRegionalFormats();
};

}  // namespace

bool ListRuns(PgConnection& conn, const RunFilter& filter, std::vector<StoredRun>& runs,
              std::string& error) {
  // A day is the station's local day: from its midnight to the next.
  std::string from, to;
  if (!filter.date.empty()) {
    int64_t a = 0, b = 0;
    if (!LocalDayBounds(filter.date, a, b)) {
      error = "'" + filter.date + "' is not a day like 2026-12-31";
      return false;
    }
    from = std::to_string(a);
    to = std::to_string(b);
  }
  // A store no station has written to yet holds no runs (nor their tables).
  runs.clear();
  const int version = DatabaseSchemaVersion(conn);
  if (version < 0) {
    error = conn.error();
    return false;
  }
  if (version == 0) return true;
  // Each run's count of samples is kept as they arrive (run_totals): no sample is read here.
  PgResult r = conn.query(
      "SELECT r.run::text, r.station, " + millis("r.started_at") + ", " + millis("r.ended_at") +
          ", coalesce(r.ended_how, ''), r.mode, coalesce(t.samples, 0), "
          "       coalesce((SELECT string_agg(m.serial, ',' ORDER BY m.slot) FROM run_meters m "
          "                 WHERE m.run = r.run), '') "
          "  FROM runs r LEFT JOIN run_totals t ON t.run = r.run "
          " WHERE ($1 = '' OR r.station = $1) "
          "   AND ($2 = '' OR r.run IN (SELECT m.run FROM run_meters m WHERE m.serial = $2)) "
          "   AND ($3::bigint IS NULL OR (r.started_at >= to_timestamp($3::bigint) "
          "                               AND r.started_at < to_timestamp($4::bigint))) "
          " ORDER BY r.started_at, r.run",
      {filter.station.c_str(), filter.serial.c_str(), from.empty() ? nullptr : from.c_str(),
       to.empty() ? nullptr : to.c_str()});
  if (!r) {
    error = conn.error();
    return false;
  }
  runs.clear();
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    StoredRun run;
    run.run = field(r.get(), i, 0);
    run.station = field(r.get(), i, 1);
    run.startedAt = LocalTimeText(std::atoll(PQgetvalue(r.get(), i, 2)));
    run.endedAt =
        PQgetisnull(r.get(), i, 3) ? "" : LocalTimeText(std::atoll(PQgetvalue(r.get(), i, 3)));
    run.endedHow = field(r.get(), i, 4);
    run.mode = field(r.get(), i, 5);
    run.samples = std::atoll(PQgetvalue(r.get(), i, 6));
    run.serials = field(r.get(), i, 7);
    runs.push_back(std::move(run));
  }
  return true;
}

int64_t ExportRun(PgConnection& conn, const std::string& run, ExportFormat format,
                  const std::string& fileName, std::string& error) {
  RunHead head;
  if (!readHead(conn, run, head, error)) return -1;
  std::unique_ptr<Layout> layout;
  if (format == ExportFormat::Csv) {
    layout = std::make_unique<CsvLayout>(fileName);
  } else {
    layout = std::make_unique<XlsLayout>(fileName);
  }
  int64_t written = 0;
  try {
    layout->start(head);
    // A cursor, so that a long run never sits in memory whole.
    if (!conn.exec("BEGIN") ||
        !conn.execParams(std::string("DECLARE samples_out NO SCROLL CURSOR FOR "
                                     "SELECT ") +
                             millis("taken_at") +
                             ", temperature, readings::text FROM samples WHERE run = $1 "
                             "ORDER BY sample_no",
                         {head.run.c_str()})) {
      error = conn.error();
      conn.exec("ROLLBACK");
      return -1;
    }
    for (;;) {
      PgResult r = conn.query("FETCH 1000 FROM samples_out");
      if (!r) {
        error = conn.error();
        conn.exec("ROLLBACK");
        return -1;
      }
      const int n = PQntuples(r.get());
      if (n == 0) break;
      for (int i = 0; i < n; ++i) {
        double temperature = std::numeric_limits<double>::quiet_NaN();
        const std::string t = field(r.get(), i, 1);
        if (t != "NaN") std::from_chars(t.data(), t.data() + t.size(), temperature);
        layout->sample(written++, parseTime(field(r.get(), i, 0)), temperature,
                       parseNumbers(field(r.get(), i, 2)));
      }
    }
    conn.exec("COMMIT");
    layout->finish();
  } catch (const std::exception& e) {
    conn.exec("ROLLBACK");
    error = e.what();
    return -1;
  }
  return written;
}

}  // namespace zerin
