// A thin owner of one libpq connection and of query results, with the few calls the store makes.
// No call waits without a bound: the connection is driven without blocking, every wait for the
// server has a deadline, and another thread may cut all waits short (abortAt) so that a program
// that is closing never hangs on a server that stopped answering.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zerin {

struct PgResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// How long the store waits for a server. Each is a default: a connection string that names its
// own (connect_timeout, keepalives_*, tcp_user_timeout, options='-c statement_timeout=...')
// keeps it.
struct PgTimeouts {
  int connectSeconds = 5;
  // TCP: a silent peer is probed after this long idle, then every interval, given up after count.
  int keepaliveIdleSeconds = 10;
  int keepaliveIntervalSeconds = 5;
  int keepaliveCount = 3;
  int tcpUserTimeoutMillis = 15000;  // sent data unacknowledged this long ends the connection
  int statementSeconds = 15;         // the server ends a statement that runs longer
  // The client gives up on an answer this long after the statement timeout (a server that does
  // not answer at all, over a Unix socket where no TCP timeout applies).
  int answerMarginSeconds = 5;
};

// Steady-clock microseconds, the time base of deadlines.
int64_t PgNowMicros();

class PgConnection {
 public:
  PgConnection() = default;
  ~PgConnection() { close(); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects with `conninfo` (a keyword/value string or a postgresql:// URI; the password comes
  // from the string, PGPASSWORD, the password file or a service file). The connection speaks
  // UTF-8 whatever the string or the environment say. False with error() set when it fails;
  // refused() then tells a server that answered and said no from one that could not be reached.
  // No message quotes the connection string's password.
  bool open(const std::string& conninfo, const PgTimeouts& timeouts = {});
  bool open(const std::string& conninfo, int connectTimeoutSeconds) {
    PgTimeouts t;
    t.connectSeconds = connectTimeoutSeconds;
    return open(conninfo, t);
  }
  void close();
  bool isOpen() const { return conn_ != nullptr; }
  // The connection went bad (the server went away or stopped answering since the last call).
  bool broken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }
  // Every wait ends at `steadyMicros` (PgNowMicros time; 0: no such end). Safe from any thread.
  void abortAt(int64_t steadyMicros) { abortAt_.store(steadyMicros); }
  // The last failure was a wait that ran out (the connection is then closed).
  bool timedOut() const { return timedOut_; }

  // Runs `sql` (no parameters; several statements allowed); false with error() set unless the
  // server says it went well.
  bool exec(const std::string& sql);
  // Runs `sql` with text parameters ($1, $2, ...; nullptr for SQL NULL).
  PgResult query(const std::string& sql, const std::vector<const char*>& params = {});
  bool execParams(const std::string& sql, const std::vector<const char*>& params);
  // COPY `copySql` FROM STDIN in steps: begin, put the data in pieces of any size, end. end()
  // tells whether the server took it all; `failure` instead ends the COPY with nothing kept.
  bool copyBegin(const std::string& copySql);
  bool copyPut(const char* data, size_t size);
  bool copyEnd(const char* failure = nullptr);

  const std::string& error() const { return error_; }
  // The SQLSTATE of the last statement that failed ("" when the failure had none).
  const std::string& sqlState() const { return sqlState_; }
  // The server rejected what was sent (bad data, a broken rule), as opposed to a connection
  // that failed: sending it again will not help.
  bool rejectedData() const {
    return sqlState_.rfind("22", 0) == 0 || sqlState_.rfind("23", 0) == 0;
  }
  bool refused() const { return refused_; }
  // The database's encoding, as the server names it ("UTF8", "LATIN1", ...).
  const std::string& serverEncoding() const { return serverEncoding_; }
  PGconn* raw() { return conn_; }

 private:
  bool connectPoll(int64_t until);
  void setup(const PgTimeouts& timeouts);
  // Waits until the socket can be read (or written too, with `write`); false at the deadline.
  bool waitSocket(bool write, int64_t until);
  bool flush(int64_t until);
  // The answer to what was sent: the last result (the first failed one when one failed), or a
  // COPY's start; nullptr with error() set when the connection failed or the wait ran out.
  PgResult answer();
  bool giveUp();
  bool resultOk(PGresult* r, bool tuplesExpected);
  void setError(const std::string& text);
  PGconn* conn_ = nullptr;
  std::string password_;  // kept only to take it out of messages
  std::string error_;
  std::string sqlState_;
  std::string serverEncoding_;
  bool refused_ = false;
  bool timedOut_ = false;
  int64_t answerMicros_ = 20'000'000;
  std::atomic<int64_t> abortAt_{0};
};

// The connection string with any password taken out (what the settings file keeps); a string
// without a password comes back as it was. From a string libpq cannot read, whatever follows
// "password=" and the password of a URI's "user:password@" are taken out as text.
std::string ConnectionWithoutPassword(const std::string& conninfo);
// Checks that libpq reads `conninfo`; false with its message in `error` otherwise. The message
// quotes no part of the string (which may hold a password).
bool ValidConnectionString(const std::string& conninfo, std::string& error);
// The password the connection string holds ("" for none, or a string libpq cannot read).
std::string ConnectionPassword(const std::string& conninfo);
// `text` with every appearance of the connection string's password masked.
std::string WithoutSecret(const std::string& text, const std::string& conninfo);

}  // namespace zerin
