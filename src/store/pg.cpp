#include "store/pg.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/store_time.h"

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

struct OptionsFree {
  void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

std::string optionValue(const PQconninfoOption* o, const char* key) {
  for (; o && o->keyword; ++o)
    if (std::strcmp(o->keyword, key) == 0) return o->val ? o->val : "";
  return {};
}

bool isKeyword(const std::string& word) {
  Options defaults(PQconndefaults());
  for (const PQconninfoOption* o = defaults.get(); o && o->keyword; ++o)
    if (word == o->keyword) return true;
  return false;
}

// A message of libpq's parser with what it quotes of the string taken out: only the names of
// keywords and the "=" it missed stay, since anything else may be (part of) a password.
std::string scrubParseError(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const size_t close = text.find('"', i + 1);
    if (close == std::string::npos) break;  // an unclosed quote: nothing after it is kept
    const std::string quoted = text.substr(i + 1, close - i - 1);
    out += quoted == "=" || isKeyword(quoted) ? '"' + quoted + '"' : std::string("\"...\"");
    i = close + 1;
  }
  return out;
}

Options parse(const std::string& conninfo, std::string* error) {
  char* err = nullptr;
  Options options(PQconninfoParse(conninfo.c_str(), &err));
  if (err) {
    if (error) *error = scrubParseError(oneLine(err));
    PQfreemem(err);
  }
  return options;
}

std::string mask(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
    text.replace(at, secret.size(), "********");
  return text;
}

// A zone name the server may be given as it stands.
bool plainZoneName(const std::string& zone) {
  if (zone.empty()) return false;
  for (char c : zone)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("/_+-", c) == nullptr)
      return false;
  return true;
}

}  // namespace

int64_t PgNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool PgConnection::open(const std::string& conninfo, const PgTimeouts& t) {
  close();
  refused_ = false;
  timedOut_ = false;
  sqlState_.clear();
  serverEncoding_.clear();
  std::string parseError;
  Options parsed = parse(conninfo, &parseError);
  if (!parsed) {
    error_ = "the connection string cannot be read: " + parseError;
    return false;
  }
  password_ = optionValue(parsed.get(), "password");
  const std::string connect = std::to_string(t.connectSeconds),
                    idle = std::to_string(t.keepaliveIdleSeconds),
                    interval = std::to_string(t.keepaliveIntervalSeconds),
                    count = std::to_string(t.keepaliveCount),
                    userTimeout = std::to_string(t.tcpUserTimeoutMillis);
  // Keywords before "dbname" are defaults that the connection string overrides; the encoding
  // after it is ours whatever the string or PGCLIENTENCODING say.
  const char* keys[] = {"connect_timeout",           "keepalives",
                        "keepalives_idle",           "keepalives_interval",
                        "keepalives_count",          "tcp_user_timeout",
                        "fallback_application_name", "dbname",
                        "client_encoding",           nullptr};
  const char* values[] = {
      connect.c_str(),     "1",     idle.c_str(),     interval.c_str(), count.c_str(),
      userTimeout.c_str(), "zerin", conninfo.c_str(), "UTF8",           nullptr};
  conn_ = PQconnectStartParams(keys, values, 1);
  if (!conn_) {
    error_ = "out of memory";
    return false;
  }
  int seconds = t.connectSeconds;
  {
    Options used(PQconninfo(conn_));
    const int named = std::atoi(optionValue(used.get(), "connect_timeout").c_str());
    if (named > 0) seconds = named < 2 ? 2 : named;  // as libpq reads it
  }
  if (PQstatus(conn_) == CONNECTION_BAD ||
      !connectPoll(PgNowMicros() + int64_t{seconds} * 1'000'000)) {
    if (timedOut_) {
      error_ = "no answer from the server within " + std::to_string(seconds) + " s";
    } else {
      setError(PQerrorMessage(conn_));
    }
    // A server that answered reports its refusal as a fatal error of its own.
    refused_ = error_.find("FATAL:") != std::string::npos;
    close();
    return false;
  }
  PQsetnonblocking(conn_, 1);
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  setup(t);
  if (!conn_) return false;
  error_.clear();
  return true;
}

bool PgConnection::connectPoll(int64_t until) {
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  for (;;) {
    if (state == PGRES_POLLING_OK) return true;
    if (state == PGRES_POLLING_FAILED) return false;
    if (!waitSocket(state == PGRES_POLLING_WRITING, until)) {
      timedOut_ = true;
      return false;
    }
    state = PQconnectPoll(conn_);
  }
}

// The statement timeout unless the connection names its own, the station's time zone (for
// times written without one, and for bringing old tables up to date), and from the statement
// timeout in force how long the client waits for an answer.
void PgConnection::setup(const PgTimeouts& t) {
  answerMicros_ = int64_t{t.connectSeconds + t.answerMarginSeconds} * 1'000'000;
  serverEncoding_ = PQparameterStatus(conn_, "server_encoding")
                        ? PQparameterStatus(conn_, "server_encoding")
                        : "";
  std::string options;
  {
    Options used(PQconninfo(conn_));
    options = optionValue(used.get(), "options");
  }
  if (options.find("statement_timeout") == std::string::npos &&
      !exec("SET statement_timeout = " + std::to_string(int64_t{t.statementSeconds} * 1000)))
    return;
  const std::string zone = StationZoneName();
  if (plainZoneName(zone) && !exec("SET TimeZone = '" + zone + "'") && !conn_) return;
  PgResult r = query("SELECT setting FROM pg_settings WHERE name = 'statement_timeout'");
  if (!r) return;
  const int64_t ms = PQntuples(r.get()) == 1 ? std::atoll(PQgetvalue(r.get(), 0, 0)) : 0;
  answerMicros_ = (ms > 0 ? ms * 1000 : int64_t{t.statementSeconds} * 1'000'000) +
                  int64_t{t.answerMarginSeconds} * 1'000'000;
}

void PgConnection::close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

bool PgConnection::waitSocket(bool write, int64_t until) {
  for (;;) {
    const int64_t abort = abortAt_.load();
    const int64_t end = abort > 0 && abort < until ? abort : until;
    const int64_t left = end - PgNowMicros();
    if (left <= 0) return false;
    pollfd p{PQsocket(conn_), static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0};
    if (p.fd < 0) return true;  // libpq finds out what went wrong
    // In slices, so that an abort set meanwhile is seen soon.
    const int slice = static_cast<int>(left / 1000 + 1 < 100 ? left / 1000 + 1 : 100);
    const int n = poll(&p, 1, slice);
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
  }
}

bool PgConnection::giveUp() {
  const int64_t abort = abortAt_.load();
  timedOut_ = true;
  sqlState_.clear();
  error_ =
      abort > 0 && PgNowMicros() >= abort
          ? std::string("the server had not answered when the program had to close")
          : "no answer from the server within " + std::to_string(answerMicros_ / 1'000'000) + " s";
  close();
  return false;
}

bool PgConnection::flush(int64_t until) {
  for (;;) {
    const int f = PQflush(conn_);
    if (f == 0) return true;
    if (f < 0) {
      sqlState_.clear();
      setError(PQerrorMessage(conn_));
      return false;
    }
    if (!waitSocket(true, until)) return giveUp();
    PQconsumeInput(conn_);
  }
}

PgResult PgConnection::answer() {
  const int64_t until = PgNowMicros() + answerMicros_;
  if (!flush(until)) return nullptr;
  PgResult kept;
  for (;;) {
    while (PQisBusy(conn_)) {
      if (!waitSocket(false, until)) {
        giveUp();
        return nullptr;
      }
      if (!PQconsumeInput(conn_)) break;  // PQgetResult tells what happened
    }
    PGresult* r = PQgetResult(conn_);
    if (!r) break;
    const ExecStatusType s = PQresultStatus(r);
    if (s == PGRES_COPY_IN || s == PGRES_COPY_OUT) return PgResult(r);
    const bool keptFailed = kept && PQresultStatus(kept.get()) == PGRES_FATAL_ERROR;
    if (keptFailed) {
      PQclear(r);
    } else {
      kept.reset(r);
    }
  }
  return kept;
}

void PgConnection::setError(const std::string& text) {
  error_ = mask(oneLine(text.c_str()), password_);
}

bool PgConnection::resultOk(PGresult* r, bool tuplesExpected) {
  const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (s == PGRES_COMMAND_OK || (tuplesExpected && s == PGRES_TUPLES_OK)) return true;
  if (!r && !conn_) return false;  // the wait ran out: giveUp() said so
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  sqlState_ = state ? state : "";
  setError(r ? PQresultErrorMessage(r) : "");
  if (error_.empty() && conn_) setError(PQerrorMessage(conn_));
  return false;
}

bool PgConnection::exec(const std::string& sql) {
  if (!conn_) return false;
  if (!PQsendQuery(conn_, sql.c_str())) {
    sqlState_.clear();
    setError(PQerrorMessage(conn_));
    return false;
  }
  PgResult r = answer();
  return resultOk(r.get(), true);
}

PgResult PgConnection::query(const std::string& sql, const std::vector<const char*>& params) {
  if (!conn_) return nullptr;
  if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                         params.data(), nullptr, nullptr, 0)) {
    sqlState_.clear();
    setError(PQerrorMessage(conn_));
    return nullptr;
  }
  PgResult r = answer();
  if (!resultOk(r.get(), true)) return nullptr;
  return r;
}

bool PgConnection::execParams(const std::string& sql, const std::vector<const char*>& params) {
  return query(sql, params) != nullptr;
}

bool PgConnection::copyBegin(const std::string& copySql) {
  if (!conn_) return false;
  if (!PQsendQuery(conn_, copySql.c_str())) {
    sqlState_.clear();
    setError(PQerrorMessage(conn_));
    return false;
  }
  PgResult start = answer();
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
    resultOk(start.get(), false);
    return false;
  }
  return true;
}

bool PgConnection::copyPut(const char* data, size_t size) {
  if (!conn_) return false;
  const int64_t until = PgNowMicros() + answerMicros_;
  for (;;) {
    const int r = PQputCopyData(conn_, data, static_cast<int>(size));
    if (r == 1) return true;
    if (r < 0) {
      sqlState_.clear();
      setError(PQerrorMessage(conn_));
      return false;
    }
    if (!waitSocket(true, until)) return giveUp();
    PQconsumeInput(conn_);
  }
}

bool PgConnection::copyEnd(const char* failure) {
  if (!conn_) return false;
  const int64_t until = PgNowMicros() + answerMicros_;
  for (;;) {
    const int r = PQputCopyEnd(conn_, failure);
    if (r == 1) break;
    if (r < 0) {
      sqlState_.clear();
      setError(PQerrorMessage(conn_));
      return false;
    }
    if (!waitSocket(true, until)) return giveUp();
    PQconsumeInput(conn_);
  }
  PgResult r = answer();
  const bool ok = resultOk(r.get(), false);
  return ok && !failure;
}

std::string ConnectionWithoutPassword(const std::string& conninfo) {
  Options options = parse(conninfo, nullptr);
  if (!options) {
    // Not readable as a whole: what is kept is taken out as text.
    std::string s = conninfo;
    if (s.rfind("postgres://", 0) == 0 || s.rfind("postgresql://", 0) == 0) {
      const size_t scheme = s.find("://") + 3;
      const size_t at = s.find('@', scheme);
      const size_t colon = s.find(':', scheme);
      if (at != std::string::npos && colon < at) s.erase(colon, at - colon);
      for (size_t p = s.find("password="); p != std::string::npos; p = s.find("password=", p))
        s.erase(p, s.find('&', p) == std::string::npos ? std::string::npos : s.find('&', p) - p);
      return s;
    }
    // A keyword form: only "keyword=value" words of known keywords other than the password.
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && s[i] == ' ') ++i;
      const size_t start = i;
      bool quoted = false;
      while (i < s.size() && (quoted || s[i] != ' ')) {
        if (s[i] == '\\')
          ++i;
        else if (s[i] == '\'')
          quoted = !quoted;
        ++i;
      }
      const std::string word = s.substr(start, std::min(i, s.size()) - start);
      const size_t eq = word.find('=');
      if (eq == std::string::npos || eq + 1 >= word.size() || quoted) continue;
      const std::string key = word.substr(0, eq);
      if (key == "password" || !isKeyword(key)) continue;
      if (!out.empty()) out += ' ';
      out += word;
    }
    return out;
  }
  bool hasPassword = false;
  std::string out;
  for (PQconninfoOption* o = options.get(); o->keyword; ++o) {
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
  return hasPassword ? out : conninfo;
}

bool ValidConnectionString(const std::string& conninfo, std::string& error) {
  return parse(conninfo, &error) != nullptr;
}

std::string ConnectionPassword(const std::string& conninfo) {
  Options options = parse(conninfo, nullptr);
  return options ? optionValue(options.get(), "password") : std::string();
}

std::string WithoutSecret(const std::string& text, const std::string& conninfo) {
  Options options = parse(conninfo, nullptr);
  return options ? mask(text, optionValue(options.get(), "password")) : text;
}

}  // namespace zerin
