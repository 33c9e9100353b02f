#include "store/pg.h"

#include <cstring>
#include <string>

namespace zerin {

namespace {

// libpq's messages end with a line end and may span lines; the operator gets them on one line.
std::string oneLine(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == '\n' || c == '\t') c = ' ';
  return s;
}

}  // namespace

bool PgConnection::open(const std::string& conninfo, int timeoutSeconds) {
  close();
  refused_ = false;
  const std::string timeout = std::to_string(timeoutSeconds);
  // Earlier keywords are defaults: what the connection string says overrides them.
  const char* keys[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), "zerin", conninfo.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
    error_.clear();
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    return true;
  }
  error_ = oneLine(conn_ ? PQerrorMessage(conn_) : "out of memory");
  // A server that answered reports its refusal as a fatal error of its own.
  refused_ = error_.find("FATAL:") != std::string::npos;
  close();
  return false;
}

void PgConnection::close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

void PgConnection::setError(const char* text) { error_ = oneLine(text); }

bool PgConnection::resultOk(PGresult* r, bool tuplesExpected) {
  const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (s == PGRES_COMMAND_OK || (tuplesExpected && s == PGRES_TUPLES_OK)) return true;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  sqlState_ = state ? state : "";
  setError(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
  if (error_.empty()) setError(PQerrorMessage(conn_));
  return false;
}

bool PgConnection::exec(const std::string& sql) {
  if (!conn_) return false;
  PgResult r(PQexec(conn_, sql.c_str()));
  return resultOk(r.get(), true);
}

PgResult PgConnection::query(const std::string& sql, const std::vector<const char*>& params) {
  if (!conn_) return nullptr;
  PgResult r(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                          params.data(), nullptr, nullptr, 0));
  if (!resultOk(r.get(), true)) return nullptr;
  return r;
}

bool PgConnection::execParams(const std::string& sql, const std::vector<const char*>& params) {
  return query(sql, params) != nullptr;
}

bool PgConnection::copyBegin(const std::string& copySql) {
  if (!conn_) return false;
  PgResult start(PQexec(conn_, copySql.c_str()));
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
    resultOk(start.get(), false);
    return false;
  }
  return true;
}

bool PgConnection::copyPut(const char* data, size_t size) {
  if (!conn_) return false;
  if (PQputCopyData(conn_, data, static_cast<int>(size)) != 1) {
    sqlState_.clear();
    setError(PQerrorMessage(conn_));
    return false;
  }
  return true;
}

bool PgConnection::copyEnd(const char* failure) {
  if (!conn_) return false;
  if (PQputCopyEnd(conn_, failure) != 1) {
    sqlState_.clear();
    setError(PQerrorMessage(conn_));
    return false;
  }
  bool ok = true;
  while (PGresult* r = PQgetResult(conn_)) {
    PgResult owned(r);
    if (!resultOk(r, false)) ok = false;
  }
  return ok && !failure;
}

std::string ConnectionWithoutPassword(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
  if (err) PQfreemem(err);
  if (!options) return conninfo;
  bool hasPassword = false;
  std::string out;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    if (std::strcmp(o->keyword, "password") == 0) {
      hasPassword = true;
      continue;
    }
    if (!out.empty()) out += ' ';
    out += o->keyword;
    out += "='";
    for (const char* c = o->val; *c; ++c) {
      if (*c == '\'' || *c == '\\') out += '\\';
      out += *c;
    }
    out += '\'';
  }
  PQconninfoFree(options);
  return hasPassword ? out : conninfo;
}

bool ValidConnectionString(const std::string& conninfo, std::string& error) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
  if (options) PQconninfoFree(options);
  if (err) {
    error = oneLine(err);
    PQfreemem(err);
  }
  return options != nullptr;
}

}  // namespace zerin
