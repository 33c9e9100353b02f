#include "store/schema.h"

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

struct Version {
  const char* const* statements;
  size_t count;
};
template <size_t N>
constexpr Version version(const char* const (&s)[N]) {
  return {s, N};
}
const Version kVersions[] = {version(kVersion1), version(kVersion2), version(kVersion3)};
constexpr int kLatest = sizeof kVersions / sizeof kVersions[0];

// Any number will do as long as every station takes the same one.
constexpr const char* kLockKey = "7319002417";

}  // namespace

int StoreSchemaVersion() { return kLatest; }

int DatabaseSchemaVersion(PgConnection& conn) {
  PgResult exists = conn.query("SELECT to_regclass('zerin_schema') IS NOT NULL");
  if (!exists) return -1;
  if (std::string(PQgetvalue(exists.get(), 0, 0)) != "t") return 0;
  PgResult v = conn.query("SELECT max(version) FROM zerin_schema");
  if (!v || PQgetisnull(v.get(), 0, 0)) return -1;
  return std::atoi(PQgetvalue(v.get(), 0, 0));
}

bool MigrateSchema(PgConnection& conn, std::string& error, int target) {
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
    error = "the store's tables are of version " + std::to_string(have) +
            ", newer than this program knows (" + std::to_string(kLatest) + ")";
    conn.exec("ROLLBACK");
    return false;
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
    if (!conn.execParams("UPDATE zerin_schema SET version = $1::integer", {to.c_str()})) {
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
