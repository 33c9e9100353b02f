// The store's tables, created and brought up to date by the program. Each version is a list of
// statements applied in one transaction; the table zerin_schema says which version a database
// holds, and from which version on a program may write it. Stations of different program
// versions share one database: a version that only adds keeps older stations writing; a station
// whose program is older than the database allows refuses to write, with a message that says so.
#pragma once

#include <string>

#include "store/pg.h"

namespace zerin {

// The version this program writes.
int StoreSchemaVersion();
// The version the database holds (0 for an empty database, -1 on an error).
int DatabaseSchemaVersion(PgConnection& conn);
// The oldest program store version that may write a database of `version`.
int WritableFrom(int version);
// Brings the database to `target` (default: this program's version), holding an advisory lock
// so that two stations starting at once do not both migrate; a database of a newer version is
// left as it is when this program may write it. False with `error` set; `incompatible` then
// tells a database this program may not write from any other failure.
bool MigrateSchema(PgConnection& conn, std::string& error, int target = -1,
                   bool* incompatible = nullptr);

}  // namespace zerin
