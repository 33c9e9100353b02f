#include "app/store_command.h"

#include <cinttypes>

#include "store/pg.h"
#include "store/store_export.h"

namespace zerin {

namespace {

const char* kUsage =
    "usage: zerin-store [--db CONNECTION] runs [--station NAME] [--serial SERIAL] [--date DAY]\n"
    "       zerin-store [--db CONNECTION] export RUN (--csv FILE | --xls FILE)\n"
    "\n"
    "  --db CONNECTION   the store: a PostgreSQL connection string or postgresql:// URI\n"
    "                    (default: libpq's PGHOST, PGDATABASE, ... ; the password comes from\n"
    "                    ~/.pgpass or PGPASSWORD)\n"
    "  runs              the runs, oldest first, of a station, of a meter's serial number or\n"
    "                    of a day (YYYY-MM-DD); all of them without a filter\n"
    "  export RUN        writes the run (its id, or the beginning of it) as a CSV data file or\n"
    "                    an XLS workbook\n";

bool takeValue(const std::vector<std::string>& args, size_t& i, std::string& value,
               std::string& error) {
  if (i + 1 >= args.size() || args[i + 1].empty()) {
    error = args[i] + " needs a value";
    return false;
  }
  value = args[++i];
  return true;
}

}  // namespace

int StoreCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string db, command, run, csv, xls, error;
  RunFilter filter;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ok = true;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return 0;
    } else if (a == "--db") {
      ok = takeValue(args, i, db, error);
    } else if (a == "--station") {
      ok = takeValue(args, i, filter.station, error);
    } else if (a == "--serial") {
      ok = takeValue(args, i, filter.serial, error);
    } else if (a == "--date") {
      ok = takeValue(args, i, filter.date, error);
      int y = 0, m = 0, d = 0;
      char tail = 0;
      if (ok && std::sscanf(filter.date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
        error = "--date: '" + filter.date + "' is not a day like 2026-12-31";
        ok = false;
      }
    } else if (a == "--csv") {
      ok = takeValue(args, i, csv, error);
    } else if (a == "--xls") {
      ok = takeValue(args, i, xls, error);
    } else if (command.empty() && (a == "runs" || a == "export")) {
      command = a;
    } else if (command == "export" && run.empty() && !a.empty() && a[0] != '-') {
      run = a;
    } else {
      error = "unexpected argument '" + a + "'";
      ok = false;
    }
    if (!ok) {
      std::fprintf(err, "zerin-store: %s\n%s", error.c_str(), kUsage);
      return 2;
    }
  }
  if (command.empty() || (command == "export" && (run.empty() || csv.empty() == xls.empty()))) {
    std::fputs(kUsage, err);
    return 2;
  }
  if (!ValidConnectionString(db, error)) {
    std::fprintf(err, "zerin-store: --db: %s\n", error.c_str());
    return 2;
  }
  PgConnection conn;
  if (!conn.open(db)) {
    std::fprintf(err, "zerin-store: %s\n", conn.error().c_str());
    return 1;
  }
  if (command == "runs") {
    std::vector<StoredRun> runs;
    if (!ListRuns(conn, filter, runs, error)) {
      std::fprintf(err, "zerin-store: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(out, "%-36s  %-16s  %-19s  %-19s  %-11s  %-10s  %8s  %s\n", "run", "station",
                 "started", "ended", "how", "mode", "samples", "serials");
    for (const StoredRun& r : runs)
      std::fprintf(out, "%-36s  %-16s  %-19s  %-19s  %-11s  %-10s  %8" PRId64 "  %s\n",
                   r.run.c_str(), r.station.c_str(), r.startedAt.c_str(), r.endedAt.c_str(),
                   r.endedHow.c_str(), r.mode.c_str(), r.samples, r.serials.c_str());
    return 0;
  }
  const bool toCsv = !csv.empty();
  const int64_t n =
      ExportRun(conn, run, toCsv ? ExportFormat::Csv : ExportFormat::Xls, toCsv ? csv : xls, error);
  if (n < 0) {
    std::fprintf(err, "zerin-store: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(out, "%" PRId64 " sample(s) written to %s\n", n, (toCsv ? csv : xls).c_str());
  return 0;
}

}  // namespace zerin
