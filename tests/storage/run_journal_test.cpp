// The run journal, read back line by line with Qt's JSON parser (not our writer's twin).
#include "storage/run_journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <map>
#include <set>

#include "storage/file_io.h"
#include "storage/storage_fixture.h"

namespace zerin {
namespace {

class RunJournalTest : public testing::StorageTest {
 protected:
  std::vector<QJsonObject> lines(const std::string& file) {
    std::vector<QJsonObject> out;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      QJsonParseError error{};
      const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
      EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
      EXPECT_TRUE(doc.isObject()) << line;
      out.push_back(doc.object());
    }
    return out;
  }
};

TEST_F(RunJournalTest, EveryEntryIsOneJsonLineAppendedToWhatWasThere) {
  const std::string file = JournalPathFor(path("run.csv"));
  EXPECT_EQ(file, path("run.csv") + ".journal");
  std::string error;
  {
    RunJournal j;
    ASSERT_TRUE(j.Open(file, "1.2.3.4", error)) << error;
    JournalRunStart run;
    run.mode = "timed";
    run.periodMs = 500;
    run.testLengthMs = 60000;
    run.meters = {{0, "Elmar \"A\"\n", "SN1", 420, "7", 1550, -1, true},
                  {1, "B\\x\x01", "SN2", 1260, "9", 1310, 3, false}};
    run.tickedSlots = {25, 1};
    j.runStarted(run);
    j.references({{1, -10.5, 1550, "2026-01-02T03:04:05.678"}, {25, -3, 1310, ""}});
    j.dataFile("rollover", "run1.xls", "the sheet of run.xls is full");
    j.meterFault(1, "Meter 1 stopped answering");
    j.runEnded(120, "test length");
  }
  {
    RunJournal again;
    ASSERT_TRUE(again.Open(file, "1.2.3.4", error));
    again.runEnded(0, "stop");
  }
  const auto entries = lines(file);
  std::vector<std::string> events;
  for (const auto& e : entries) {
    events.push_back(e["event"].toString().toStdString());
    EXPECT_EQ(e["time"].toString().toStdString(), "2026-01-02T03:04:05.678");
  }
  EXPECT_EQ(events, (std::vector<std::string>{"journal", "run start", "references", "data file",
                                              "meter", "run end", "journal", "run end"}));
  EXPECT_EQ(entries[0]["version"].toString(), "1.2.3.4");
  EXPECT_FALSE(entries[0]["host"].toString().isEmpty());
  const QJsonObject start = entries[1];
  EXPECT_EQ(start["mode"].toString(), "timed");
  EXPECT_EQ(start["period_ms"].toInt(), 500);
  EXPECT_EQ(start["test_length_ms"].toInt(), 60000);
  const QJsonArray meters = start["meters"].toArray();
  ASSERT_EQ(meters.size(), 2);
  EXPECT_EQ(meters[0].toObject()["description"].toString(), "Elmar \"A\"\n") << "escaped";
  EXPECT_EQ(meters[1].toObject()["description"].toString(), "B\\x\x01");
  EXPECT_EQ(meters[0].toObject()["gain"].toString(), "auto");
  EXPECT_EQ(meters[1].toObject()["gain"].toInt(), 3);
  EXPECT_EQ(meters[1].toObject()["product"].toInt(), 1260);
  EXPECT_EQ(start["slots"].toArray(), (QJsonArray{1, 25}));
  const QJsonArray refs = entries[2]["references"].toArray();
  EXPECT_DOUBLE_EQ(refs[0].toObject()["dbm"].toDouble(), -10.5);
  EXPECT_EQ(refs[0].toObject()["captured"].toString(), "2026-01-02T03:04:05.678");
  EXPECT_TRUE(refs[1].toObject()["captured"].isNull());
  EXPECT_EQ(entries[3]["what"].toString(), "rollover");
  EXPECT_EQ(entries[5]["how"].toString(), "test length");
  EXPECT_EQ(entries[5]["samples"].toInt(), 120);
}

// Stand-in values come back from the journal exactly: every (sample, slot) reported, and no
// other, across overlapping outages and one still open when the run ends.
TEST_F(RunJournalTest, StandInRangesNameExactlyTheSamplesThatWereNotMeasured) {
  const std::map<int, std::set<int>> standIns = {{2, {5}}, {3, {5, 7}}, {4, {5, 7}}, {5, {7}},
                                                 {8, {5}}, {9, {5}},    {10, {1}},   {11, {1}}};
  const int samples = 12;
  const std::string file = path("stand-ins.journal");
  std::string error;
  {
    RunJournal j;
    ASSERT_TRUE(j.Open(file, "1", error));
    for (int n = 0; n < samples; ++n) {
      const auto it = standIns.find(n);
      if (it != standIns.end())
        for (const int slot : it->second) j.standIn(n, slot);
      j.sampleDone(n);
    }
    j.runEnded(samples, "stop");
  }
  std::map<int, int> openFrom;
  std::map<int, std::set<int>> read;
  for (const auto& e : lines(file)) {
    const QString event = e["event"].toString();
    if (event == "stand-ins begin") {
      for (const auto s : e["slots"].toArray()) openFrom[s.toInt()] = e["first_sample"].toInt();
    } else if (event == "stand-ins end") {
      for (const auto s : e["slots"].toArray()) {
        ASSERT_TRUE(openFrom.count(s.toInt())) << "an end without a begin";
        for (int n = openFrom[s.toInt()]; n <= e["last_sample"].toInt(); ++n)
          read[n].insert(s.toInt());
        openFrom.erase(s.toInt());
      }
    }
  }
  EXPECT_TRUE(openFrom.empty()) << "every range is closed at the run's end";
  EXPECT_EQ(read, standIns);
}

TEST_F(RunJournalTest, AJournalThatCannotBeOpenedSaysWhy) {
  RunJournal j;
  std::string error;
  EXPECT_FALSE(j.Open(path("no-such-folder/run.csv.journal"), "1", error));
  EXPECT_NE(error.find("no-such-folder/run.csv.journal"), std::string::npos) << error;
  EXPECT_FALSE(j.isOpen());
  j.runEnded(1, "stop");  // harmless when closed
}

// A journal cut by a crash or a full disk: its cut line is ended before the next entry, so
// every entry after it is a line of its own; a failed write is told once, and the entries that
// could not be written are counted when the journal is written again.
TEST_F(RunJournalTest, ACutLineIsEndedAndAFailedWriteIsToldOnce) {
  struct Case {
    const char* before;  // what the file held
    size_t cutLines;     // lines a JSON reader skips
  } cases[] = {{"", 0},
               {"{\"time\":\"x\",\"event\":\"run end\"}\n", 0},
               {"{\"time\":\"x\",\"event\":\"run st", 1},
               {"{\"time\":\"x\"}\n{\"time\":\"y\",\"ev", 1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string file = path("cut" + std::to_string(n++) + ".journal");
    std::ofstream(file, std::ios::binary) << c.before;
    RunJournal j;
    std::vector<std::string> told;
    j.onError = [&](const std::string& text) { told.push_back(text); };
    std::string error;
    ASSERT_TRUE(j.Open(file, "1", error)) << error;
    j.meterFault(0, "first");
    io::FailCall(1, io::Fault::ShortWrite, true);  // half of each line reaches the file
    j.meterFault(0, "lost 1");
    j.meterFault(0, "lost 2");
    io::ClearFaults();
    EXPECT_EQ(told.size(), 1u) << "told once";
    j.meterFault(0, "again");
    j.Close();
    std::ifstream in(file, std::ios::binary);
    std::string line;
    size_t skipped = 0;
    std::vector<std::string> texts;
    bool lostCounted = false;
    while (std::getline(in, line)) {
      const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
      if (!doc.isObject()) {
        ++skipped;
        continue;
      }
      const QJsonObject o = doc.object();
      if (o["event"].toString() == "meter") texts.push_back(o["text"].toString().toStdString());
      if (o["event"].toString() == "lost") lostCounted = o["lines"].toInt() == 2;
    }
    EXPECT_EQ(skipped, c.cutLines + 2) << "the earlier cut line and the halves written here";
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "again"}));
    EXPECT_TRUE(lostCounted);
  }
}

}  // namespace
}  // namespace zerin
