#include "storage/settings.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <csignal>

#include "storage/file_error.h"
#include "storage_fixture.h"

namespace zerin {
namespace {

using testing::StorageTest;

class SettingsTest : public StorageTest {
 protected:
  // In a folder that a load or a save makes when it is missing.
  std::string iniFile() const { return dir() + "/config/zerin.ini"; }
  void writeIni(const std::string& text) {
    QDir(QString::fromStdString(dir())).mkpath("config");
    writeBytes(iniFile(), text);
  }

  // A setup in which every key differs from its default.
  static Settings changed(int totalChannels) {
    Settings s = defaultSettings(totalChannels);
    s.nPoints = 1000;
    s.scroll = s.showGraph = s.yminor = s.yminorRel = false;
    s.ymaxAbs = 10.5;
    s.yminAbs = -60.25;
    s.ymaxRel = 0.1;
    s.yminRel = -0.001;
    s.ymaxAbsLog = 1e-3;
    s.yminAbsLog = 1.5e-9;
    s.ymaxRelLog = 4;
    s.yminRelLog = -2;
    s.rps = 60;
    s.relative = true;
    s.absolute = false;
    s.showCountdown = false;
    s.milli = 250, s.seconds = 1, s.minutes = 2, s.hours = 3;
    s.lMilli = 4, s.lSeconds = 5, s.lMinutes = 6, s.lHours = 7;
    s.temperature = false;
    for (size_t g = 0; g < s.channels.size(); g += 3) s.channels[g] = false;
    s.dataFile = "/data/run 1.csv";
    s.csv = true;
    s.colors = {{1, 2, 3}, {255, 0, 128}};
    return s;
  }
};

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
  const Settings s = LoadSettings(iniFile(), 30);
  EXPECT_TRUE(QDir(QString::fromStdString(dir() + "/config")).exists());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(iniFile())));  // reading creates no file
  EXPECT_EQ(s.nPoints, 200);
  EXPECT_TRUE(s.scroll && s.showGraph && s.yminor && s.yminorRel);
  EXPECT_EQ(s.ymaxAbs, 3);
  EXPECT_EQ(s.yminAbs, -45);
  EXPECT_EQ(s.ymaxRel, 1);
  EXPECT_EQ(s.yminRel, -1);
  EXPECT_EQ(s.ymaxAbsLog, 3);
  EXPECT_EQ(s.yminAbsLog, 0);
  EXPECT_EQ(s.ymaxRelLog, 2);
  EXPECT_EQ(s.yminRelLog, 0);
  EXPECT_EQ(s.rps, 120);
  EXPECT_FALSE(relativeModeSelected(s));
  EXPECT_TRUE(s.showCountdown && s.temperature);
  EXPECT_EQ(s.channels, std::vector<bool>(30, true));
  EXPECT_EQ(std::vector<int>({s.milli, s.seconds, s.minutes, s.hours}),
            std::vector<int>({500, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>({s.lMilli, s.lSeconds, s.lMinutes, s.lHours}),
            std::vector<int>({0, 0, 0, 0}));
  EXPECT_EQ(s.dataFile, "data");
  EXPECT_EQ(selectedDataFileKind(s), DataFileKind::None);
  EXPECT_EQ(LoadChannelColors(iniFile(), 3), std::vector<SeriesColor>(3, SeriesColor{102, 20, 20}));
}

TEST_F(SettingsTest, SavedSetupComesBack) {
  for (const auto& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                             QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(locale);
    const Settings saved = changed(48);
    SaveSettings(iniFile(), saved);
    Settings loaded = LoadSettings(iniFile(), 48);
    EXPECT_EQ(LoadChannelColors(iniFile(), 2), saved.colors);
    loaded.colors = saved.colors;
    EXPECT_EQ(loaded, saved) << locale.name().toStdString();
  }
  // Written with decimal commas, still read where the separator is a point.
  const std::string text = readBytes(iniFile());
  EXPECT_NE(text.find("yminAbs=-60,25\n"), std::string::npos);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(LoadSettings(iniFile(), 48).yminAbs, -60.25);
}

TEST_F(SettingsTest, NewFileListsTheKeysInSaveOrder) {
  Settings s = defaultSettings(2);
  s.colors = {defaultSeriesColor()};
  SaveSettings(iniFile(), s);
  EXPECT_EQ(readBytes(iniFile()),
            "[File]\nData File=data\nCSV=0\nXLS=0\nNoFile=0\n\n\n"
            "[Measurement]\nrelative=0\nabsolute=1\nshowcountdown=1\nMilli=500\nSeconds=0\n"
            "Minutes=0\nHours=0\nLMilli=0\nLSeconds=0\nLMinutes=0\nLHours=0\ntemperature=1\n\n\n"
            "[Channel]\nch0=1\nch1=1\n\n\n"
            "[Other]\nRPS=120\n\n\n"
            "[Graph]\nNPoints=200\nScroll=1\nShowGraph=1\nymaxAbs=3\nyminAbs=-45\nyminor=1\n"
            "ymaxRel=1\nyminRel=-1\nyminorrel=1\nymaxAbsLog=3\nyminAbsLog=0\nymaxRelLog=2\n"
            "yminRelLog=0\nch0r=102\nch0g=20\nch0b=20\n");
}

TEST_F(SettingsTest, ExistingFileKeepsOrderCommentsUnknownKeysAndLineEnds) {
  writeIni(
      "; Zerin setup\r\n"
      "[Graph]\r\n"
      "; points on the time axis\r\n"
      "NPoints=300\r\n"
      "Legend=left\r\n"
      "[Vendor]\r\n"
      "Key=Value with = sign\r\n"
      "[File]\r\n"
      "Data File=old.csv\r\n"
      "; kept at the end\r\n");
  Settings s = LoadSettings(iniFile(), 2);
  EXPECT_EQ(s.nPoints, 300);
  s.nPoints = 400;
  SaveSettings(iniFile(), s);
  const std::string text = readBytes(iniFile());

  const char* inOrder[] = {
      "; Zerin setup\r\n",         "[Graph]\r\n",     "; points on the time axis\r\n",
      "NPoints=400\r\n",           "Legend=left\r\n", "[Vendor]\r\n",
      "Key=Value with = sign\r\n", "[File]\r\n",      "Data File=old.csv\r\n",
      "; kept at the end\r\n"};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " missing or out of order in\n" << text;
    at = found + 1;
  }
  EXPECT_TRUE(text.ends_with("; kept at the end\r\n"));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  // Saving again changes nothing.
  SaveSettings(iniFile(), LoadSettings(iniFile(), 2));
  EXPECT_EQ(readBytes(iniFile()), text);
}

TEST_F(SettingsTest, DamagedLinesNeitherSpreadNorLoseComments) {
  const struct {
    const char* text;
    std::vector<const char*> keptLines;
  } cases[] = {
      // A section header without its bracket is skipped; it must not turn the lines up to the
      // next key into a section name (which would be written back over several lines).
      {"[Other]\nRPS=60\n[Graph\nNPoints=300\n", {"[Other]", "RPS=60", "NPoints=300"}},
      // A file of comments alone keeps them.
      {"; note one\n\n; note two\n", {"; note one", "; note two"}},
  };
  for (const auto& c : cases) {
    writeIni(c.text);
    const Settings s = LoadSettings(iniFile(), 1);
    SaveSettings(iniFile(), s);
    const std::string text = readBytes(iniFile());
    for (const char* line : c.keptLines) {
      EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << text;
    }
    for (size_t at = text.find('['); at != std::string::npos; at = text.find("\n[", at + 1)) {
      const size_t open = text[at] == '[' ? at : at + 1;
      const size_t eol = text.find('\n', open);
      EXPECT_EQ(text[eol - 1], ']') << "section header over several lines in\n" << text;
    }
    EXPECT_EQ(LoadSettings(iniFile(), 1), s) << c.text;
  }
}

TEST_F(SettingsTest, UnreadableValuesGiveTheirDefaults) {
  const struct {
    const char* line;
    std::function<bool(const Settings&)> holds;
  } cases[] = {
      {"[Graph]\nNPoints=abc", [](const Settings& s) { return s.nPoints == 200; }},
      {"[Graph]\nNPoints=12x", [](const Settings& s) { return s.nPoints == 200; }},
      {"[Graph]\nNPoints=99999999999", [](const Settings& s) { return s.nPoints == 200; }},
      {"[Graph]\nNPoints= 77 ", [](const Settings& s) { return s.nPoints == 77; }},
      {"[Graph]\nNPoints=+-5", [](const Settings& s) { return s.nPoints == 200; }},
      {"[Graph]\nScroll=yes", [](const Settings& s) { return s.scroll; }},
      {"[Graph]\nScroll=0", [](const Settings& s) { return !s.scroll; }},
      {"[Graph]\nShowGraph=2", [](const Settings& s) { return s.showGraph; }},
      {"[Graph]\nymaxAbs=1.5.2", [](const Settings& s) { return s.ymaxAbs == 3; }},
      {"[Graph]\nymaxAbs=nan", [](const Settings& s) { return s.ymaxAbs == 3; }},
      {"[Graph]\nymaxAbs=1e999", [](const Settings& s) { return s.ymaxAbs == 3; }},
      {"[Graph]\nymaxAbs=", [](const Settings& s) { return s.ymaxAbs == 3; }},
      {"[Graph]\nymaxAbs=2,5", [](const Settings& s) { return s.ymaxAbs == 2.5; }},
      {"[Graph]\nymaxAbs=-1.25E1", [](const Settings& s) { return s.ymaxAbs == -12.5; }},
      {"[graph]\nnpoints=5", [](const Settings& s) { return s.nPoints == 5; }},
      {"[File]\nData File=", [](const Settings& s) { return s.dataFile.empty(); }},
      {"[Channel]\nch1=0\nch2=0\nch9=0",  // ch9 lies beyond the 3 slots
       [](const Settings& s) {
         return s.channels == std::vector<bool>{true, false, false};
       }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.holds(parseSettings(c.line, 3))) << c.line;
  }
}

TEST_F(SettingsTest, ModeAndDataFileKindFollowTheFlags) {
  const struct {
    bool relative, absolute, relativeMode;
  } modes[] = {
      {false, true, false}, {true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& m : modes) {
    Settings s = defaultSettings(0);
    s.relative = m.relative;
    s.absolute = m.absolute;
    EXPECT_EQ(relativeModeSelected(s), m.relativeMode) << m.relative << m.absolute;
  }
  const struct {
    bool csv, xls, noFile;
    DataFileKind kind;
  } kinds[] = {{true, true, true, DataFileKind::Csv},
               {false, true, true, DataFileKind::Xls},
               {false, false, true, DataFileKind::NoFile},
               {false, false, false, DataFileKind::None}};
  for (const auto& k : kinds) {
    Settings s = defaultSettings(0);
    s.csv = k.csv, s.xls = k.xls, s.noFile = k.noFile;
    EXPECT_EQ(selectedDataFileKind(s), k.kind);
  }
}

TEST_F(SettingsTest, ColoursAreCutToTheirLowByte) {
  const auto colors = parseChannelColors("[Graph]\nch0r=358\nch0g=0\nch1b=-1\nch1g=x\n", 3);
  EXPECT_EQ(colors, (std::vector<SeriesColor>{{102, 0, 20}, {102, 20, 255}, {102, 20, 20}}));
  // A series with any key of its own is saved; one without keys is not.
  EXPECT_TRUE(colors[0].saved);
  EXPECT_TRUE(colors[1].saved);
  EXPECT_FALSE(colors[2].saved);
}

// The old file survives a write that fails half-way: a child process saves under a file-size
// limit smaller than the new content.
TEST_F(SettingsTest, FailedWriteLeavesTheOldFileIntact) {
  const std::string old = "[Vendor]\nKey=keep me\n";
  writeIni(old);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the child
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      SaveSettings(iniFile(), changed(24));
    } catch (const FileError&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
  EXPECT_EQ(readBytes(iniFile()), old);
  const QStringList left = QDir(QString::fromStdString(dir() + "/config")).entryList(QDir::Files);
  EXPECT_EQ(left, QStringList{"zerin.ini"});  // no temporary file left behind
}

}  // namespace
}  // namespace zerin
