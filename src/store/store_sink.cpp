#include "store/store_sink.h"

#include <QFile>
#include <QSysInfo>
#include <QUuid>
#include <chrono>
#include <iterator>

#include "store/aside_writer.h"
#include "store/background_thread.h"
#include "store/pg.h"
#include "store/pg_writer.h"
#include "store/schema.h"
#include "store/spool.h"
#include "store/spool_lock.h"
#include "store/store_text.h"

namespace zerin {

namespace {

int64_t nowMicros() { return PgNowMicros(); }

constexpr int64_t kForwardSliceMicros = 1'000'000;

int64_t samplesIn(const std::vector<StoreRecord>& records) {
  int64_t n = 0;
  for (const StoreRecord& r : records) n += isSample(r);
  return n;
}

}  // namespace

namespace {
std::string StateText(const StoreStatus& s) {
  const std::string waiting = std::to_string(s.waiting) + (s.waiting == 1 ? " sample" : " samples");
  // Samples the spool does not hold are never said to be spooled.
  if (!s.spoolError.empty())
    return "Store: failed: " + s.spoolError + "; " + waiting + " held in memory only" +
           (s.state == StoreStatus::State::Connected || s.message.empty() ? ""
                                                                          : " (" + s.message + ")");
  switch (s.state) {
    case StoreStatus::State::Starting:
      return "Store: connecting";
    case StoreStatus::State::Connected:
      return s.waiting > 0 ? "Store: connected, forwarding " + waiting : "Store: connected";
    case StoreStatus::State::Spooling:
      return "Store: spooling, " + waiting + " waiting (" + s.message + ")";
    case StoreStatus::State::Failed:
      return "Store: failed: " + s.message + "; spooling, " + waiting + " waiting";
  }
  return {};
}
}  // namespace

std::string StoreStatusText(const StoreStatus& s) {
  std::string text = StateText(s);
  if (s.rejected > 0)
    text += "; " + std::to_string(s.rejected) + " record(s) refused by the server and set aside (" +
            s.rejectedMessage + ")";
  return text;
}

// A spool taken over from a program run that has ended, with the lock that keeps others off it.
struct AdoptedSpool {
  SpoolLock lock;
  Spool spool;
};

struct StoreSink::Db {
  Db(SpoolLock lock, const std::string& spoolPath) : lock(std::move(lock)), spool(spoolPath) {}
  PgConnection conn;
  PgWriter writer{conn};
  AsideWriter aside{conn, writer};
  SpoolLock lock;
  Spool spool;
  std::vector<std::unique_ptr<AdoptedSpool>> adopted;  // forwarded before `spool`
  bool connected = false;
  int64_t nextAttempt = 0;
  int retryMillis = 0;
  // Taken from the queue and neither in the store nor in the spool yet.
  std::vector<StoreRecord> carry;
  // Samples done with, on their way back to the caller.
  std::vector<StoreSample> returned;
  StoreStatus::State state = StoreStatus::State::Starting;
  std::string message;
  int64_t stored = 0;
  int64_t rejected = 0;
  std::string rejectedMessage;
  bool incompatible = false;
  std::string spoolError;  // the spool could not be written
  int64_t lost = 0;        // refused samples whose file could not be written either
};

StoreSink::StoreSink(StoreConfig config) : config_(std::move(config)) {
  if (config_.station.empty()) config_.station = QSysInfo::machineHostName().toStdString();
  int replaced = 0;
  config_.station = ValidUtf8(config_.station, replaced);
  textReplaced_ = replaced;
  claimSpools();
  db_->retryMillis = config_.retryMinMillis;
  status_.waiting = spooledSamples();
  worker_ = std::thread([this] { work(); });
}

StoreSink::~StoreSink() { close(2000); }

void StoreSink::claimSpools() {
  const std::string first = config_.spoolPath;
  std::vector<std::unique_ptr<AdoptedSpool>> adopted;
  for (int n = 1; n <= kMaxSpools; ++n) {
    const std::string name = SpoolName(first, n);
    // Once this run has its own spool, only spools left on disk are of interest: no lock file
    // is made for a name nobody used.
    if (db_ && !QFile::exists(QString::fromStdString(name))) continue;
    SpoolLock lock(name);
    if (!lock.held()) continue;  // another program run writes it
    if (!db_) {
      config_.spoolPath = name;
      db_ = std::make_unique<Db>(std::move(lock), name);
      continue;
    }
    auto left = std::make_unique<AdoptedSpool>(AdoptedSpool{std::move(lock), Spool(name)});
    if (!left->spool.empty()) adopted.push_back(std::move(left));
  }
  // Every spool of the folder in use: this run writes the first one unguarded, as before locks.
  if (!db_) db_ = std::make_unique<Db>(SpoolLock(), first);
  db_->adopted = std::move(adopted);
}

int64_t StoreSink::spooledSamples() const {
  int64_t n = db_->spool.waitingSamples();
  for (const auto& a : db_->adopted) n += a->spool.waitingSamples();
  return n;
}

std::string StoreSink::currentRun() const {
  std::lock_guard lock(mutex_);
  return run_;
}

StoreStatus StoreSink::status() const {
  std::lock_guard lock(mutex_);
  StoreStatus s = status_;
  s.waiting += queuedSamples_;
  s.textReplaced = textReplaced_;
  return s;
}

std::string StoreSink::validText(const std::string& text, int& replaced) {
  return ValidUtf8(text, replaced);
}

void StoreSink::push(StoreRecord r) {
  std::lock_guard lock(mutex_);
  if (closing_) return;
  queuedSamples_ += isSample(r);
  queue_.push_back(std::move(r));
  if (queue_.size() >= config_.batchRecords) wake_.notify_one();
}

int StoreSink::runStarted(const RunStart& run) {
  StoreRunStart r;
  r.run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  r.station = config_.station;
  r.startedAt = run.at;
  int replaced = 0;
  r.mode = validText(run.mode, replaced);
  r.periodMs = run.periodMs;
  r.relative = run.relative;
  r.comment = validText(run.comment, replaced);
  r.programVersion = config_.programVersion;
  r.measuredSlots = run.measuredSlots;
  r.meters = run.meters;
  for (StoreMeter& m : r.meters) {
    m.description = validText(m.description, replaced);
    m.serial = validText(m.serial, replaced);
    m.firmware = validText(m.firmware, replaced);
  }
  {
    std::lock_guard lock(mutex_);
    run_ = r.run;
    referenceSeq_ = 0;
    eventSeq_ = 0;
    textReplaced_ += replaced;
  }
  const std::string at = r.startedAt;
  push(std::move(r));
  // The run's own record of what was changed on the way in.
  if (replaced > 0) event(at, "text", StoreTextNote(replaced));
  return replaced;
}

bool StoreSink::numberInRun(int& counter, std::string& run, int& seq) {
  std::lock_guard lock(mutex_);
  if (run_.empty()) return false;
  run = run_;
  seq = counter++;
  return true;
}

void StoreSink::referenceCaptured(const std::string& at, const std::vector<double>& values) {
  StoreReferences r;
  if (!numberInRun(referenceSeq_, r.run, r.seq)) return;
  r.capturedAt = at;
  r.values = values;
  push(std::move(r));
}

void StoreSink::sample(const Sample& s) {
  std::lock_guard lock(mutex_);
  if (closing_ || run_.empty()) return;
  if (spare_.empty()) std::swap(spare_, returned_);
  StoreSample r;
  if (!spare_.empty()) {
    r = std::move(spare_.back());
    spare_.pop_back();
  }
  // Into the buffers the record already has: no allocation once they are big enough.
  r.run.assign(run_);
  r.number = s.number;
  r.takenAt.assign(s.at);
  r.temperature = s.temperature;
  r.values.assign(s.values.begin(), s.values.end());
  r.standIn.assign(s.standIn.begin(), s.standIn.end());
  r.standIn.resize(r.values.size(), 0);
  ++queuedSamples_;
  queue_.emplace_back(std::move(r));
  if (queue_.size() >= config_.batchRecords) wake_.notify_one();
}

void StoreSink::event(const std::string& at, const std::string& kind, const std::string& text) {
  StoreEvent r;
  if (!numberInRun(eventSeq_, r.run, r.seq)) return;
  r.at = at;
  int replaced = 0;
  r.kind = validText(kind, replaced);
  r.text = validText(text, replaced);
  if (replaced > 0) {
    r.text += " (" + std::to_string(replaced) + " byte(s) that were not UTF-8 stored as U+FFFD)";
    std::lock_guard lock(mutex_);
    textReplaced_ += replaced;
  }
  push(std::move(r));
}

void StoreSink::runEnded(const std::string& at, const std::string& how) {
  StoreRunEnd r;
  {
    std::lock_guard lock(mutex_);
    if (run_.empty()) return;
    r.run = run_;
    run_.clear();
  }
  r.endedAt = at;
  r.how = how;
  push(std::move(r));
}

void StoreSink::bulkRun(const BulkRunSummary& bulk) {
  StoreBulkRun r;
  r.run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  r.station = config_.station;
  r.startedAt = bulk.at;
  r.lengthSeconds = bulk.lengthSeconds;
  r.rate = bulk.rate;
  r.blocks = bulk.blocks;
  int replaced = 0;
  r.fidelity = validText(bulk.fidelity, replaced);
  r.fileName = validText(bulk.fileName, replaced);
  if (replaced > 0) {
    std::lock_guard lock(mutex_);
    textReplaced_ += replaced;
  }
  r.programVersion = config_.programVersion;
  push(std::move(r));
}

StoreStatus StoreSink::close(int graceMillis) {
  {
    std::lock_guard lock(mutex_);
    if (!closing_) {
      closing_ = true;
      closeDeadline_ = nowMicros() + int64_t{graceMillis} * 1000;
      // A wait for a server that stopped answering ends then too.
      db_->conn.abortAt(closeDeadline_);
    }
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
  StoreStatus s = status();
  // What the spool files hold, counted where it is.
  s.spooled = Spool(db_->spool.path()).waitingSamples();
  for (const auto& a : db_->adopted) s.spooled += Spool(a->spool.path()).waitingSamples();
  s.unsaved = samplesIn(db_->carry) + db_->lost;
  return s;
}

void StoreSink::connect() {
  Db& db = *db_;
  if (!db.conn.open(config_.conninfo, config_.timeouts)) {
    disconnect(db.conn.error(), db.conn.refused());
    return;
  }
  std::string error;
  bool incompatible = false;
  if (!MigrateSchema(db.conn, error, -1, &incompatible) || !db.writer.prepare()) {
    if (error.empty()) error = db.writer.error();
    db.incompatible = incompatible;
    // A server that stopped answering is no refusal.
    disconnect(error, !db.conn.broken() || incompatible);
    return;
  }
  db.incompatible = false;
  db.connected = true;
  db.retryMillis = config_.retryMinMillis;
  db.state = StoreStatus::State::Connected;
  db.message.clear();
}

void StoreSink::disconnect(const std::string& why, bool refused) {
  Db& db = *db_;
  db.conn.close();
  db.connected = false;
  db.state = refused ? StoreStatus::State::Failed : StoreStatus::State::Spooling;
  db.message = why;
  db.nextAttempt = nowMicros() + int64_t{db.retryMillis} * 1000;
  db.retryMillis = std::min(db.retryMillis * 2, config_.retryMaxMillis);
}

bool StoreSink::forwardSpool(int64_t deadlineMicros) {
  Db& db = *db_;
  // Spools of ended program runs first, each let go once forwarded.
  while (!db.adopted.empty()) {
    if (!forwardSpool(db.adopted.front()->spool, deadlineMicros)) return false;
    db.adopted.erase(db.adopted.begin());
  }
  return forwardSpool(db.spool, deadlineMicros);
}

bool StoreSink::forwardSpool(Spool& spool, int64_t deadlineMicros) {
  Db& db = *db_;
  while (db.connected && !spool.empty()) {
    Spool::Chunk chunk = spool.front(config_.batchRecords);
    if (!chunk.records.empty() && !write(chunk.records)) {
      // A server that went away is no refusal; a server that rejects what we send is.
      disconnect(db.writer.error(), !db.conn.broken());
      return false;
    }
    spool.consumed(chunk);
    db.stored += chunk.samples;
    publish();
    if (deadlineMicros > 0 && nowMicros() > deadlineMicros) return false;
  }
  return db.connected;
}

bool StoreSink::write(const std::vector<StoreRecord>& records) {
  Db& db = *db_;
  std::vector<StoreRecord> aside;
  if (!db.aside.write(records, aside)) return false;
  setAside(aside);
  return true;
}

// Records the server will never take are set aside in the spool's ".rejected" file, all of a
// batch at once, with the server's word on them; `zerin-store` shows and replays them.
void StoreSink::setAside(std::vector<StoreRecord>& aside) {
  Db& db = *db_;
  if (aside.empty()) return;
  const int64_t samples = samplesIn(aside);
  db.stored -= samples;
  db.rejectedMessage = db.aside.lastRefusal();
  std::string error;
  if (AppendRejected(config_.spoolPath + ".rejected", aside, db.rejectedMessage, error)) {
    db.rejected += static_cast<int64_t>(aside.size());
  } else {
    db.lost += samples;
    db.spoolError = error;
  }
}

void StoreSink::deliver(std::vector<StoreRecord>& batch, int64_t deadlineMicros) {
  Db& db = *db_;
  if (batch.empty()) return;
  const int64_t samples = samplesIn(batch);
  const bool late = deadlineMicros > 0 && nowMicros() >= deadlineMicros;
  if (db.connected && !late && db.spool.empty() && db.adopted.empty()) {
    if (write(batch)) {
      db.stored += samples;
      recycle(batch);
      return;
    }
    disconnect(db.writer.error(), !db.conn.broken());
  }
  std::string error;
  if (db.spool.append(batch, error)) {
    db.spoolError.clear();
    recycle(batch);
    return;
  }
  // Neither the server nor the disk takes them: they stay in hand and are tried again, and
  // nobody is told they wait on disk.
  db.spoolError = error;
}

void StoreSink::recycle(std::vector<StoreRecord>& records) {
  Db& db = *db_;
  // Enough for the queue to fill while a batch is written; a backlog beyond that is let go.
  const size_t keep = 2 * config_.batchRecords;
  for (StoreRecord& r : records) {
    auto* s = std::get_if<StoreSample>(&r);
    if (s && db.returned.size() < keep) db.returned.push_back(std::move(*s));
  }
  records.clear();
}

void StoreSink::publish() {
  Db& db = *db_;
  std::lock_guard lock(mutex_);
  // Samples done with go back whole once the caller has taken the last ones.
  if (returned_.empty()) std::swap(returned_, db.returned);
  status_.state = db.state;
  status_.message = db.message;
  status_.stored = db.stored;
  status_.rejected = db.rejected;
  status_.rejectedMessage = db.rejectedMessage;
  status_.incompatible = db.incompatible;
  status_.spoolError = db.spoolError;
  status_.waiting = spooledSamples() + samplesIn(db.carry);
}

void StoreSink::work() {
  RunInBackground();
  Db& db = *db_;
  for (;;) {
    bool closing;
    int64_t deadline;
    {
      std::unique_lock lock(mutex_);
      // With a backlog to forward the worker goes on at once; otherwise it lets a batch gather.
      const bool backlog = db.connected && (!db.spool.empty() || !db.adopted.empty());
      wake_.wait_for(lock, std::chrono::milliseconds(backlog ? 0 : config_.flushMillis),
                     [this] { return closing_ || queue_.size() >= config_.batchRecords; });
      closing = closing_;
      deadline = closeDeadline_;
      // The queue changes hands whole; it comes back empty with the room it had.
      if (db.carry.empty()) {
        std::swap(db.carry, queue_);
      } else {
        db.carry.insert(db.carry.end(), std::make_move_iterator(queue_.begin()),
                        std::make_move_iterator(queue_.end()));
        queue_.clear();
      }
      queuedSamples_ = 0;
      status_.waiting = spooledSamples() + samplesIn(db.carry);
    }
    // Closing, the server gets one more chance while the bound allows.
    if (!db.connected && (closing ? nowMicros() < deadline : nowMicros() >= db.nextAttempt))
      connect();
    publish();
    // A backlog goes in slices of about a second, so that what the run sends meanwhile reaches
    // the spool behind it in time, and the status shows the progress.
    if (db.connected) forwardSpool(closing ? deadline : nowMicros() + kForwardSliceMicros);
    deliver(db.carry, closing ? deadline : 0);
    publish();
    if (closing) break;
  }
}

}  // namespace zerin
