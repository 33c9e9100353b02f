#include "store/schema.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zerin {

namespace {

// Version 1: who measured what, and every sample.
const char* const kVersion1[] = {
    R"(CREATE TABLE zerin_schema (version integer NOT NULL))",
    R"(INSERT INTO zerin_schema VALUES (0))",
    R"(CREATE TABLE stations (
         name text PRIMARY KEY,
         first_seen timestamptz NOT NULL DEFAULT now()))",
    R"(CREATE TABLE runs (
         run uuid PRIMARY KEY,
         station text NOT NULL REFERENCES stations (name),
         started_at timestamp NOT NULL,
         ended_at timestamp,
         ended_how text,
         mode text NOT NULL,
         period_ms bigint NOT NULL,
         relative boolean NOT NULL,
         comment text NOT NULL DEFAULT '',
         program_version text NOT NULL,
         slots integer[] NOT NULL))",
    R"(CREATE INDEX runs_station_started ON runs (station, started_at))",
    R"(CREATE TABLE run_meters (
         run uuid NOT NULL REFERENCES runs ON DELETE CASCADE,
         slot integer NOT NULL,
         description text NOT NULL,
         serial text NOT NULL,
         product integer NOT NULL,
         firmware text NOT NULL,
         wavelength_nm integer NOT NULL,
         gain integer NOT NULL,
         PRIMARY KEY (run, slot)))",
    R"(CREATE INDEX run_meters_serial ON run_meters (serial))",
    R"(CREATE TABLE run_references (
         run uuid NOT NULL REFERENCES runs ON DELETE CASCADE,
         seq integer NOT NULL,
         captured_at timestamp NOT NULL,
         readings double precision[] NOT NULL,
         PRIMARY KEY (run, seq)))",
    R"(CREATE TABLE samples (
         run uuid NOT NULL REFERENCES runs ON DELETE CASCADE,
         sample_no bigint NOT NULL,
         taken_at timestamp NOT NULL,
         temperature double precision NOT NULL,
         readings double precision[] NOT NULL,
         stand_in boolean[] NOT NULL,
         PRIMARY KEY (run, sample_no)))",
    R"(CREATE TABLE events (
         run uuid NOT NULL REFERENCES runs ON DELETE CASCADE,
         seq integer NOT NULL,
         at timestamp NOT NULL,
         kind text NOT NULL,
         text text NOT NULL,
         PRIMARY KEY (run, seq)))",
};

// Version 2: bulk runs, and per run and channel what the fleet questions ask for. Stand-ins and
// invalid readings are no measurements and stay out of the figures; the drift is the average
// of the last minute of a channel's samples minus that of its first minute.
const char* const kVersion2[] = {
    R"(CREATE TABLE bulk_runs (
         run uuid PRIMARY KEY,
         station text NOT NULL REFERENCES stations (name),
         started_at timestamp NOT NULL,
         length_s double precision NOT NULL,
         rate_hz double precision NOT NULL,
         blocks bigint NOT NULL,
         fidelity text NOT NULL,
         file_name text NOT NULL,
         program_version text NOT NULL))",
    R"(CREATE VIEW run_channel_stats AS
       WITH v AS (
         SELECT s.run, r.slots[u.ord] AS slot, s.taken_at, u.reading
           FROM samples s
           JOIN runs r ON r.run = s.run
           CROSS JOIN LATERAL unnest(s.readings, s.stand_in) WITH ORDINALITY
                              AS u(reading, stand_in, ord)
          WHERE NOT u.stand_in AND u.reading <> 'NaN'::double precision),
       span AS (
         SELECT run, slot, min(taken_at) AS first_at, max(taken_at) AS last_at
           FROM v GROUP BY run, slot)
       SELECT v.run, v.slot,
              count(*) AS count,
              min(v.reading) AS min,
              avg(v.reading) AS avg,
              max(v.reading) AS max,
              avg(v.reading) FILTER (WHERE v.taken_at >= span.last_at - interval '1 minute')
                - avg(v.reading) FILTER (WHERE v.taken_at <= span.first_at + interval '1 minute')
                AS drift
         FROM v JOIN span USING (run, slot)
        GROUP BY v.run, v.slot)",
};

// Version 3: a sample's row stays whole in its page. Even 384 readings fit one, and neither
// compressing a row of measured values (they hardly compress) nor moving it into a side table
// pays for what it costs the server at every sample.
const char* const kVersion3[] = {
    R"(ALTER TABLE samples SET (toast_tuple_target = 8160))",
};

// Version 4: times are instants (timestamptz; those already stored are read in the migrating
// station's time zone), each run keeps its count of samples as they arrive, runs are found by
// their start, and the per-channel figures of one run are read through the samples' key
// instead of every sample of every run. Samples are now written with their offset from UTC,
// which older stations do not do: they may no longer write.
const char* const kVersion4[] = {
    R"(ALTER TABLE zerin_schema ADD COLUMN writable_from integer NOT NULL DEFAULT 1)",
    R"(DROP VIEW run_channel_stats)",
    R"(ALTER TABLE runs ALTER started_at TYPE timestamptz, ALTER ended_at TYPE timestamptz)",
    R"(ALTER TABLE run_references ALTER captured_at TYPE timestamptz)",
    R"(ALTER TABLE samples ALTER taken_at TYPE timestamptz)",
    R"(ALTER TABLE events ALTER at TYPE timestamptz)",
    R"(ALTER TABLE bulk_runs ALTER started_at TYPE timestamptz)",
    R"(CREATE TABLE run_totals (
         run uuid PRIMARY KEY REFERENCES runs ON DELETE CASCADE,
         samples bigint NOT NULL DEFAULT 0))",
    R"(INSERT INTO run_totals SELECT run, count(*) FROM samples GROUP BY run)",
    R"(CREATE INDEX runs_started ON runs (started_at))",
    // A condition on the run reaches the samples' scan through the window, which is partitioned
    // by run: one run's figures read that run's samples only.
    R"(CREATE VIEW run_channel_stats AS
       SELECT run, slot,
              count(*) AS count,
              min(reading) AS min,
              avg(reading) AS avg,
              max(reading) AS max,
              avg(reading) FILTER (WHERE taken_at >= last_at - interval '1 minute')
                - avg(reading) FILTER (WHERE taken_at <= first_at + interval '1 minute')
                AS drift
         FROM (SELECT run, slot, taken_at, reading,
                      min(taken_at) OVER w AS first_at, max(taken_at) OVER w AS last_at
                 FROM (SELECT s.run, r.slots[u.ord] AS slot, s.taken_at, u.reading
                         FROM samples s
                         JOIN runs r ON r.run = s.run
                         CROSS JOIN LATERAL unnest(s.readings, s.stand_in) WITH ORDINALITY
                                            AS u(reading, stand_in, ord)
                        WHERE NOT u.stand_in AND u.reading <> 'NaN'::double precision) v
               WINDOW w AS (PARTITION BY run, slot)) t
        GROUP BY run, slot)",
};

// Each version's statements, and the oldest program version that may still write a database
// of that version: a version that only adds (a table, a column with a default, a view) keeps
// the one before it, so that stations not yet updated go on working.
struct Version {
  const char* const* statements;
  size_t count;
  int writableFrom;
};
template <size_t N>
constexpr Version version(const char* const (&s)[N], int writableFrom) {
  return {s, N, writableFrom};
}
const Version kVersions[] = {version(kVersion1, 1), version(kVersion2, 1), version(kVersion3, 1),
                             version(kVersion4, 4)};
constexpr int kLatest = sizeof kVersions / sizeof kVersions[0];

// Any number will do as long as every station takes the same one.
constexpr const char* kLockKey = "7319002417";

}  // namespace

int StoreSchemaVersion() { return kLatest; }

int WritableFrom(int version) {
  int from = 1;
  for (int v = 1; v <= version && v <= kLatest; ++v)
    from = std::max(from, kVersions[v - 1].writableFrom);
  return from;
}

int DatabaseWritableFrom(PgConnection& conn) {
  PgResult c = conn.query(
      "SELECT count(*) FROM information_schema.columns WHERE table_name = 'zerin_schema' "
      "AND column_name = 'writable_from' AND table_schema = current_schema()");
  if (!c) return -1;
  if (std::string(PQgetvalue(c.get(), 0, 0)) == "0") return 1;
  PgResult v = conn.query("SELECT max(writable_from) FROM zerin_schema");
  if (!v || PQgetisnull(v.get(), 0, 0)) return -1;
  return std::atoi(PQgetvalue(v.get(), 0, 0));
}

int DatabaseSchemaVersion(PgConnection& conn) {
  PgResult exists = conn.query("SELECT to_regclass('zerin_schema') IS NOT NULL");
  if (!exists) return -1;
  if (std::string(PQgetvalue(exists.get(), 0, 0)) != "t") return 0;
  PgResult v = conn.query("SELECT max(version) FROM zerin_schema");
  if (!v || PQgetisnull(v.get(), 0, 0)) return -1;
  return std::atoi(PQgetvalue(v.get(), 0, 0));
}

bool MigrateSchema(PgConnection& conn, std::string& error, int target, bool* incompatible) {
  if (incompatible) *incompatible = false;
  if (target < 0 || target > kLatest) target = kLatest;
  if (!conn.exec("BEGIN") ||
      !conn.execParams("SELECT pg_advisory_xact_lock($1::bigint)", {kLockKey})) {
    error = conn.error();
    conn.exec("ROLLBACK");
    return false;
  }
  const int have = DatabaseSchemaVersion(conn);
  if (have < 0) {
    error = conn.error();
    conn.exec("ROLLBACK");
    return false;
  }
  if (have > kLatest) {
    // A newer program's tables: written as they are when that program says so.
    const int from = DatabaseWritableFrom(conn);
    if (from < 0) {
      error = conn.error();
      conn.exec("ROLLBACK");
      return false;
    }
    if (from > kLatest) {
      error = "the store's tables are of version " + std::to_string(have) +
              ", which only programs of store version " + std::to_string(from) +
              " or later may write; this program writes version " + std::to_string(kLatest) +
              ": update it";
      if (incompatible) *incompatible = true;
      conn.exec("ROLLBACK");
      return false;
    }
    target = have;
  }
  for (int v = have; v < target; ++v) {
    const Version& step = kVersions[v];
    for (size_t i = 0; i < step.count; ++i) {
      if (!conn.exec(step.statements[i])) {
        error = "schema version " + std::to_string(v + 1) + ": " + conn.error();
        conn.exec("ROLLBACK");
        return false;
      }
    }
    const std::string to = std::to_string(v + 1);
    const std::string from = std::to_string(WritableFrom(v + 1));
    const bool hasFrom = v + 1 >= 4;
    if (!(hasFrom
              ? conn.execParams(
                    "UPDATE zerin_schema SET version = $1::integer, writable_from = $2::integer",
                    {to.c_str(), from.c_str()})
              : conn.execParams("UPDATE zerin_schema SET version = $1::integer", {to.c_str()}))) {
      error = conn.error();
      conn.exec("ROLLBACK");
      return false;
    }
  }
  if (!conn.exec("COMMIT")) {
    error = conn.error();
    return false;
  }
  return true;
}

}  // namespace zerin
