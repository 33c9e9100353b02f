// A thin owner of one libpq connection and of query results, with the few calls the store makes.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace zerin {

struct PgResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

class PgConnection {
 public:
  PgConnection() = default;
  ~PgConnection() { close(); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects with `conninfo` (a keyword/value string or a postgresql:// URI; the password comes
  // from libpq's password file or environment unless the string holds one). A connection
  // attempt gives up after `timeoutSeconds` unless the string says otherwise. False with
  // error() set when it fails; refused() then tells a server that answered and said no from
  // one that could not be reached.
  bool open(const std::string& conninfo, int timeoutSeconds = 5);
  void close();
  bool isOpen() const { return conn_ != nullptr; }
  // The connection went bad (the server went away since the last call).
  bool broken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }

  // Runs `sql` (no parameters); false with error() set unless the server says it went well.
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
  PGconn* raw() { return conn_; }

 private:
  bool resultOk(PGresult* r, bool tuplesExpected);
  void setError(const char* text);
  PGconn* conn_ = nullptr;
  std::string error_;
  std::string sqlState_;
  bool refused_ = false;
};

// The connection string with any password taken out (what the settings file keeps); a string
// without a password comes back as it was.
std::string ConnectionWithoutPassword(const std::string& conninfo);
// Checks that libpq reads `conninfo`; false with its message in `error` otherwise.
bool ValidConnectionString(const std::string& conninfo, std::string& error);

}  // namespace zerin
