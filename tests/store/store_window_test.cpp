// The fleet store in the window: the "Store" group's connection string in the settings (without
// its password), and a timed run that lands in the store with its state on the status panel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "gui/data_file_fixture.h"
#include "pg_fixture.h"
#include "store/store_sink.h"

namespace zerin {
namespace {

using testing::DataFileTest;
using testing::readBytes;

TEST_F(DataFileTest, StoreConnectionIsSavedWithoutItsPasswordAndComesBack) {
  startWindow();
  control<QLineEdit>("edStoreConnection")
      ->setText(QStringLiteral("host=db.lab port=5433 user=zerin password=s3cret dbname=fleet"));
  w().btnSaveINIClick();
  const std::string ini = readBytes(paths().settingsFile);
  EXPECT_NE(ini.find("[Store]\nConnection="), std::string::npos) << ini;
  EXPECT_EQ(ini.find("s3cret"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("password"), std::string::npos) << ini;

  window.reset();
  startWindow();
  const std::string back = control<QLineEdit>("edStoreConnection")->text().toStdString();
  for (const char* part : {"host='db.lab'", "port='5433'", "user='zerin'", "dbname='fleet'"})
    EXPECT_NE(back.find(part), std::string::npos) << back;
  // A string without a password is kept as the operator wrote it.
  control<QLineEdit>("edStoreConnection")
      ->setText(QStringLiteral("postgresql://zerin@db.lab/fleet"));
  w().btnSaveINIClick();
  EXPECT_NE(readBytes(paths().settingsFile).find("Connection=postgresql://zerin@db.lab/fleet"),
            std::string::npos);
}

TEST_F(DataFileTest, TimedRunInTheWindowLandsInTheStore) {
  const char* host = test::testHost();
  if (!host) GTEST_SKIP() << "no PostgreSQL test server: ZERIN_TEST_PGHOST is not set";
  const std::string db = "zerin_w" + std::to_string(getpid());
  const std::string admin = std::string("host=") + host + " user=postgres dbname=postgres";
  const std::string conninfo = std::string("host=") + host + " user=postgres dbname=" + db;
  {
    PgConnection c;
    ASSERT_TRUE(c.open(admin)) << c.error();
    ASSERT_TRUE(c.exec("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)"));
    ASSERT_TRUE(c.exec("CREATE DATABASE " + db)) << c.error();
  }
  startWindow();
  tick({0, 1, 2});
  control<QLineEdit>("edStoreConnection")->setText(QString::fromStdString(conninfo));
  pressStart();
  cycles(20);
  pressStop();
  ASSERT_TRUE(w().store);
  ASSERT_TRUE(test::waitFor([&] {
    const StoreStatus s = w().store->status();
    return s.state == StoreStatus::State::Connected && s.waiting == 0;
  })) << StoreStatusText(w().store->status());
  w().ShowStoreState();
  EXPECT_EQ(control<QLabel>("lbStoreState")->text().toStdString(), "Store: connected");

  PgConnection c;
  ASSERT_TRUE(c.open(conninfo)) << c.error();
  PgResult r = c.query(
      "SELECT count(*), min(sample_no), max(sample_no), max(r.slots::text), max(ended_how) "
      "FROM samples s JOIN runs r USING (run)");
  ASSERT_TRUE(r) << c.error();
  EXPECT_EQ(std::atoi(PQgetvalue(r.get(), 0, 0)), w().acq.sampleCount);
  EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 1)), "0");
  EXPECT_EQ(std::atoi(PQgetvalue(r.get(), 0, 2)), w().acq.sampleCount - 1);
  EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 3)), "{0,1,2}");
  EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 4)), "stopped");
  window.reset();
  PgConnection a;
  if (a.open(admin)) a.exec("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
}

}  // namespace
}  // namespace zerin
