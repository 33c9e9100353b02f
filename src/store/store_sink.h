// The fleet store sink: what a run tells it goes into a queue and returns at once; a worker
// thread of its own writes the queue into the PostgreSQL store in batches. When the server
// cannot be reached or refuses, the records go to the spool, and from there, in order, to the
// server once it takes them again; a spool left by an earlier program run is forwarded first.
//
// A sample costs the caller one copy of its values into a record the worker handed back: once
// the run is going, queuing a sample allocates and frees nothing, and a sample's buffers go
// back to the caller rather than being freed by the worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "store/pg.h"
#include "store/run_input.h"
#include "store/store_records.h"

namespace zerin {

class Spool;

struct StoreConfig {
  std::string conninfo;  // libpq connection string or postgresql:// URI
  // The folder's first spool file; a run that finds it in use by another program run writes a
  // numbered sibling (see spool_lock.h).
  std::string spoolPath;
  std::string station;  // the station's name in the store
  std::string programVersion;
  int flushMillis = 250;       // at most this long between a sample and its batch
  size_t batchRecords = 2000;  // a batch goes at once when this many records wait
  int retryMinMillis = 500;    // reconnection attempts, doubling up to retryMaxMillis
  int retryMaxMillis = 10000;
  // How long the server may keep the worker waiting; see PgTimeouts. The connection string
  // overrides each.
  PgTimeouts timeouts;
};

struct StoreStatus {
  enum class State { Starting, Connected, Spooling, Failed };
  State state = State::Starting;
  int64_t waiting = 0;  // samples not yet in the store
  std::string message;  // the server's (or libpq's) last word when not connected
  int64_t stored = 0;   // samples written into the store by this program run
  // Records the server refused outright (they would never go in): set aside in the spool's
  // ".rejected" file so that those behind them go on, with the server's last word on them.
  int64_t rejected = 0;
  std::string rejectedMessage;
  // The database's tables are of a version this program may not write (it spools meanwhile).
  bool incompatible = false;
  // After close(): samples in the spool files on disk, counted there, and samples that neither
  // the store nor the spool took (the spool could not be written: `spoolError` says why).
  int64_t spooled = 0;
  int64_t unsaved = 0;
  std::string spoolError;
  // Bytes of text that were not UTF-8, stored as U+FFFD.
  int64_t textReplaced = 0;
};

// "Store: connected", "Store: spooling, 12 samples waiting (...)", "Store: failed: ...".
std::string StoreStatusText(const StoreStatus& s);

class StoreSink final : public RunStoreInput {
 public:
  explicit StoreSink(StoreConfig config);
  // Finishes as close() with a short grace period.
  ~StoreSink() override;
  StoreSink(const StoreSink&) = delete;
  StoreSink& operator=(const StoreSink&) = delete;

  // RunStoreInput: each returns at once.
  int runStarted(const RunStart& run) override;
  void referenceCaptured(const std::string& at, const std::vector<double>& values) override;
  void sample(const Sample& s) override;
  void event(const std::string& at, const std::string& kind, const std::string& text) override;
  void runEnded(const std::string& at, const std::string& how) override;
  void bulkRun(const BulkRunSummary& bulk) override;

  // The run now being recorded ("" between runs).
  std::string currentRun() const;
  // The current run and the next number of one of its counters; false outside a run.
  bool numberInRun(int& counter, std::string& run, int& seq);
  StoreStatus status() const;
  // The spool file this program run writes.
  const std::string& spoolPath() const { return config_.spoolPath; }

  // Stops taking records and gives the worker up to `graceMillis` to put what waits into the
  // store; what it cannot stays in the spool for the next program run. Returns within about
  // that time whatever the server does (a wait for it is cut short). Returns the final status,
  // with what the spool holds counted on disk.
  StoreStatus close(int graceMillis);

 private:
  void push(StoreRecord r);
  void work();
  void connect();
  void disconnect(const std::string& why, bool refused);
  // Takes the first free spool of the folder, and those that ended program runs left.
  void claimSpools();
  int64_t spooledSamples() const;
  bool forwardSpool(int64_t deadlineMicros);
  bool forwardSpool(Spool& spool, int64_t deadlineMicros);
  bool write(const std::vector<StoreRecord>& records);
  void setAside(std::vector<StoreRecord>& aside);
  // A text of a record made valid UTF-8; counts what was replaced.
  std::string validText(const std::string& text, int& replaced);
  // Into the store when it is connected and nothing waits before `batch`, else into the spool;
  // past `deadlineMicros` (closing) straight into the spool.
  void deliver(std::vector<StoreRecord>& batch, int64_t deadlineMicros);
  // Keeps the samples of `records` for the caller to fill again (publish() hands them over)
  // and empties it.
  void recycle(std::vector<StoreRecord>& records);
  void publish();

  StoreConfig config_;
  struct Db;
  std::unique_ptr<Db> db_;  // touched by the worker only

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<StoreRecord> queue_;
  // Samples for the caller to fill: it takes from `spare_`, and when that runs dry takes what
  // the worker last put in `returned_`. Whole vectors change hands, so the caller holds the lock
  // for one record's copy and the worker for a swap.
  std::vector<StoreSample> spare_;
  std::vector<StoreSample> returned_;
  int64_t queuedSamples_ = 0;
  bool closing_ = false;
  int64_t closeDeadline_ = 0;
  StoreStatus status_;
  std::string run_;
  int referenceSeq_ = 0;
  int eventSeq_ = 0;
  int64_t textReplaced_ = 0;
  std::thread worker_;
};

}  // namespace zerin
