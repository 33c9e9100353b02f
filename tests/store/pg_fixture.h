// A database of its own for each test, in the throwaway cluster that scripts/test starts. Without
// that cluster (ZERIN_TEST_PGHOST unset) the tests that need a server are skipped.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "store/pg.h"

namespace zerin::test {

inline const char* testHost() {
  const char* h = std::getenv("ZERIN_TEST_PGHOST");
  return h && *h ? h : nullptr;
}

// Polls `done` until it holds or `seconds` pass.
inline bool waitFor(const std::function<bool()>& done, double seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Stops or starts the test cluster's server (as its owner when the tests run as root).
inline int serverControl(const std::string& action) {
  const char* ctl = std::getenv("ZERIN_TEST_PGCTL");
  const char* data = std::getenv("ZERIN_TEST_PGDATA");
  const char* log = std::getenv("ZERIN_TEST_PGLOG");
  if (!ctl || !data) return -1;
  std::string cmd = getuid() == 0 ? "runuser -u postgres -- " : "";
  cmd += std::string(ctl) + " -D '" + data + "' -w -t 30 ";
  if (action == "stop") cmd += "-m fast stop";
  if (action == "start") cmd += std::string("-l '") + (log ? log : "/dev/null") + "' start";
  cmd += " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testHost()) {
      GTEST_SKIP() << "no PostgreSQL test server: ZERIN_TEST_PGHOST is not set "
                      "(scripts/test starts a throwaway cluster and sets it)";
    }
    std::random_device rd;
    db_ = "zerin_t" + std::to_string(rd()) + std::to_string(getpid());
    PgConnection admin;
    ASSERT_TRUE(admin.open(conninfo("postgres"))) << admin.error();
    ASSERT_TRUE(admin.exec("CREATE DATABASE " + db_)) << admin.error();
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    if (db_.empty()) return;
    PgConnection admin;
    if (admin.open(conninfo("postgres")))
      admin.exec("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
  }

  std::string conninfo(const std::string& db = {}) const {
    return std::string("host=") + testHost() + " user=postgres dbname=" + (db.empty() ? db_ : db);
  }
  std::string path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  // A connection of the test's own to look at what the store holds.
  PgConnection& look() {
    if (!look_.isOpen() || look_.broken()) look_.open(conninfo());
    return look_;
  }
  std::string scalar(const std::string& sql) {
    PgResult r = look().query(sql);
    if (!r || PQntuples(r.get()) < 1) return "<" + look().error() + ">";
    return PQgetisnull(r.get(), 0, 0) ? "<null>" : PQgetvalue(r.get(), 0, 0);
  }

  std::string db_;
  QTemporaryDir dir_;
  PgConnection look_;
};

}  // namespace zerin::test
