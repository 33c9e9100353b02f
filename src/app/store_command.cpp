#include "app/store_command.h"

#include <cinttypes>

#include "store/pg.h"
#include "store/rejected_records.h"
#include "store/store_export.h"

namespace zerin {

namespace {

const char* kUsage =
    "usage: zerin-store [--db CONNECTION] runs [--station NAME] [--serial SERIAL] [--date DAY]\n"
    "       zerin-store [--db CONNECTION] export RUN (--csv FILE | --xls FILE)\n"
    "       zerin-store rejected FILE\n"
    "       zerin-store [--db CONNECTION] replay FILE\n"
    "\n"
    "  --db CONNECTION   the store: a PostgreSQL connection string or postgresql:// URI\n"
    "                    (default: libpq's PGHOST, PGDATABASE, PGSERVICE, ...). Leave the\n"
    "                    password out of it, where every process listing shows it: it comes\n"
    "                    from PGPASSWORD, ~/.pgpass (or PGPASSFILE) or a service file\n"
    "                    (service=NAME, ~/.pg_service.conf or PGSERVICEFILE)\n"
    "  runs              the runs, oldest first, of a station, of a meter's serial number or\n"
    "                    of a day (YYYY-MM-DD, local time); all of them without a filter.\n"
    "                    Times are local\n"
    "  export RUN        writes the run (its id, or the beginning of it) as a CSV data file or\n"
    "                    an XLS workbook\n"
    "  rejected FILE     shows the records the server refused (a spool's .rejected file) and\n"
    "                    its words on them\n"
    "  replay FILE       sends them to the store again once their cause is mended; those\n"
    "                    refused again stay in the file (while no program run of that folder\n"
    "                    is running)\n"
    "  --version         the program's version\n";

bool takeValue(const std::vector<std::string>& args, size_t& i, std::string& value,
               std::string& error) {
  if (i + 1 >= args.size() || args[i + 1].empty()) {
    error = args[i] + " needs a value";
    return false;
  }
  value = args[++i];
  return true;
}

// The command line: the store, the command and what it works on.
struct StoreArgs {
  bool help = false;
  std::string db, command, run, csv, xls, file;
  RunFilter filter;
};

// --date DAY, a day like 2026-12-31.
bool takeDate(const std::vector<std::string>& args, size_t& i, std::string& date,
              std::string& error) {
  if (!takeValue(args, i, date, error)) return false;
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
    error = "--date: '" + date + "' is not a day like 2026-12-31";
    return false;
  }
  return true;
}

// The arguments up to the first --help (which sets s.help); false (error set) at one that is
// wrong.
bool parseStoreArgs(const std::vector<std::string>& args, StoreArgs& s, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = true;
    if (a == "--help" || a == "-h") {
      s.help = true;
      return true;
    } else if (a == "--db") {
      ok = takeValue(args, i, s.db, error);
    } else if (a == "--station") {
      ok = takeValue(args, i, s.filter.station, error);
    } else if (a == "--serial") {
      ok = takeValue(args, i, s.filter.serial, error);
    } else if (a == "--date") {
      ok = takeDate(args, i, s.filter.date, error);
    } else if (a == "--csv") {
      ok = takeValue(args, i, s.csv, error);
    } else if (a == "--xls") {
      ok = takeValue(args, i, s.xls, error);
    } else if (s.command.empty() &&
               (a == "runs" || a == "export" || a == "rejected" || a == "replay")) {
      s.command = a;
    } else if (s.command == "export" && s.run.empty() && !a.empty() && a[0] != '-') {
      s.run = a;
    } else if ((s.command == "rejected" || s.command == "replay") && s.file.empty() && !a.empty() &&
               a[0] != '-') {
      s.file = a;
    } else {
      error = "unexpected argument '" + a + "'";
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

int listRuns(PgConnection& conn, const RunFilter& filter, std::FILE* out, std::FILE* err) {
  std::string error;
  std::vector<StoredRun> runs;
  if (!ListRuns(conn, filter, runs, error)) {
    std::fprintf(err, "zerin-store: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(out, "%-36s  %-16s  %-19s  %-19s  %-11s  %-10s  %8s  %s\n", "run", "station",
               "started", "ended", "how", "mode", "samples", "serials");
  for (const StoredRun& r : runs)
    std::fprintf(out, "%-36s  %-16s  %-19s  %-19s  %-11s  %-10s  %8" PRId64 "  %s\n", r.run.c_str(),
                 r.station.c_str(), r.startedAt.c_str(), r.endedAt.c_str(), r.endedHow.c_str(),
                 r.mode.c_str(), r.samples, r.serials.c_str());
  return 0;
}

// One line per record: its kind, its run and what tells it from the run's others.
std::string describe(const StoreRecord& record) {
  char line[200];
  if (const auto* r = std::get_if<StoreRunStart>(&record)) {
    std::snprintf(line, sizeof line, "run start   %s  station %s, %s, %zu slot(s)", r->run.c_str(),
                  r->station.c_str(), r->startedAt.c_str(), r->measuredSlots.size());
  } else if (const auto* f = std::get_if<StoreReferences>(&record)) {
    std::snprintf(line, sizeof line, "references  %s  #%d, %s", f->run.c_str(), f->seq,
                  f->capturedAt.c_str());
  } else if (const auto* x = std::get_if<StoreSample>(&record)) {
    std::snprintf(line, sizeof line, "sample      %s  #%lld, %s", x->run.c_str(),
                  static_cast<long long>(x->number), x->takenAt.c_str());
  } else if (const auto* e = std::get_if<StoreEvent>(&record)) {
    std::snprintf(line, sizeof line, "event       %s  #%d, %s, %s", e->run.c_str(), e->seq,
                  e->at.c_str(), e->kind.c_str());
  } else if (const auto* n = std::get_if<StoreRunEnd>(&record)) {
    std::snprintf(line, sizeof line, "run end     %s  %s, %s", n->run.c_str(), n->endedAt.c_str(),
                  n->how.c_str());
  } else {
    const auto& b = std::get<StoreBulkRun>(record);
    std::snprintf(line, sizeof line, "bulk run    %s  station %s, %s", b.run.c_str(),
                  b.station.c_str(), b.startedAt.c_str());
  }
  return line;
}

int showRejected(const std::string& path, std::FILE* out, std::FILE* err) {
  RejectedFile file;
  std::string error;
  if (!ReadRejected(path, file, error)) {
    std::fprintf(err, "zerin-store: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& note : file.notes) std::fprintf(out, "refused: %s\n", note.c_str());
  int64_t samples = 0;
  for (const StoreRecord& r : file.records) {
    std::fprintf(out, "%s\n", describe(r).c_str());
    samples += isSample(r);
  }
  std::fprintf(out, "%zu record(s), %lld of them sample(s)", file.records.size(),
               static_cast<long long>(samples));
  if (file.unreadable > 0)
    std::fprintf(out, "; %lld damaged line(s) left out", static_cast<long long>(file.unreadable));
  std::fprintf(out, "\n");
  return 0;
}

int replayRejected(PgConnection& conn, const std::string& path, std::FILE* out, std::FILE* err) {
  ReplayResult result;
  std::string error;
  if (!ReplayRejected(conn, path, result, error)) {
    std::fprintf(err, "zerin-store: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(out, "%lld record(s) stored (%lld sample(s))\n",
               static_cast<long long>(result.stored), static_cast<long long>(result.samples));
  if (result.refused == 0) return 0;
  std::fprintf(err, "zerin-store: %lld record(s) refused again, kept in %s: %s\n",
               static_cast<long long>(result.refused), path.c_str(), result.refusal.c_str());
  return 1;
}

int exportRun(PgConnection& conn, const StoreArgs& s, std::FILE* out, std::FILE* err) {
  std::string error;
  const bool toCsv = !s.csv.empty();
  const int64_t n = ExportRun(conn, s.run, toCsv ? ExportFormat::Csv : ExportFormat::Xls,
                              toCsv ? s.csv : s.xls, error);
  if (n < 0) {
    std::fprintf(err, "zerin-store: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(out, "%" PRId64 " sample(s) written to %s\n", n, (toCsv ? s.csv : s.xls).c_str());
  return 0;
}

}  // namespace

int StoreCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  StoreArgs s;
  std::string error;
  if (!parseStoreArgs(args, s, error)) {
    std::fprintf(err, "zerin-store: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (s.help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (s.command.empty() ||
      (s.command == "export" && (s.run.empty() || s.csv.empty() == s.xls.empty())) ||
      ((s.command == "rejected" || s.command == "replay") && s.file.empty())) {
    std::fputs(kUsage, err);
    return 2;
  }
  if (s.command == "rejected") return showRejected(s.file, out, err);
  if (!ValidConnectionString(s.db, error)) {
    std::fprintf(err, "zerin-store: --db: %s\n", error.c_str());
    return 2;
  }
  PgConnection conn;
  if (!conn.open(s.db)) {
    std::fprintf(err, "zerin-store: %s\n", conn.error().c_str());
    return 1;
  }
  if (s.command == "replay") return replayRejected(conn, s.file, out, err);
  return s.command == "runs" ? listRuns(conn, s.filter, out, err) : exportRun(conn, s, out, err);
}

}  // namespace zerin
