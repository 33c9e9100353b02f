// What `zerin-store` asks of the store: the runs of a station, a serial number or a day, and one
// run written back into the data file layouts (CSV records or the workbook block), so a run
// logged only to the store opens in a spreadsheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/pg.h"

namespace zerin {

struct RunFilter {
  std::string station;
  std::string serial;
  std::string date;  // "YYYY-MM-DD" of the run's start
};

struct StoredRun {
  std::string run;
  std::string station;
  std::string startedAt;
  std::string endedAt;
  std::string endedHow;
  std::string mode;
  int64_t samples = 0;
  std::string serials;  // the meters' serial numbers, by slot, comma-separated
};

bool ListRuns(PgConnection& conn, const RunFilter& filter, std::vector<StoredRun>& runs,
              std::string& error);

enum class ExportFormat { Csv, Xls };
// Writes the run `run` (its id, or an unambiguous beginning of it) to `fileName`. Returns the
// number of samples written, or -1 with `error` set.
int64_t ExportRun(PgConnection& conn, const std::string& run, ExportFormat format,
                  const std::string& fileName, std::string& error);

}  // namespace zerin
