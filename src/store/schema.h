// The store's tables, created and brought up to date by the program. Each version is a list of
// statements applied in one transaction; the table zerin_schema says which version a database
// holds. Stations of different program versions share one database: a station whose program
// knows an older version than the database holds refuses to write, with a message.
#pragma once

#include <string>

#include "store/pg.h"

namespace zerin {

// The version this program writes.
int StoreSchemaVersion();
// The version the database holds (0 for an empty database, -1 on an error).
int DatabaseSchemaVersion(PgConnection& conn);
// Brings the database to `target` (default: this program's version), holding an advisory lock
// so that two stations starting at once do not both migrate. False with `error` set.
bool MigrateSchema(PgConnection& conn, std::string& error, int target = -1);

}  // namespace zerin
