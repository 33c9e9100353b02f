#include "storage/program_paths.h"

#include <filesystem>
#include <map>

#include "storage_fixture.h"

namespace zerin {
namespace {

namespace fs = std::filesystem;
using testing::StorageTest;

Environment environment(std::map<std::string, std::string> vars) {
  return [vars](const char* name) {
    const auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

TEST(ProgramPaths, FollowTheXdgFoldersAndTheCommandLine) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    const char* settingsOption;
    const char* settings;
    const char* data;
    const char* state;
  };
  const Case cases[] = {
      {"home only",
       {{"HOME", "/home/op"}},
       "",
       "/home/op/.config/zerin/zerin.ini",
       "/home/op/.local/share/zerin",
       "/home/op/.local/state/zerin"},
      {"XDG folders set",
       {{"HOME", "/home/op"},
        {"XDG_CONFIG_HOME", "/cfg"},
        {"XDG_DATA_HOME", "/srv/data/"},
        {"XDG_STATE_HOME", "/var/st"}},
       "",
       "/cfg/zerin/zerin.ini",
       "/srv/data/zerin",
       "/var/st/zerin"},
      {"relative XDG folders are ignored",
       {{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", "./st"}},
       "",
       "/home/op/.config/zerin/zerin.ini",
       "/home/op/.local/share/zerin",
       "/home/op/.local/state/zerin"},
      {"no home at all",
       {},
       "",
       "/.config/zerin/zerin.ini",
       "/.local/share/zerin",
       "/.local/state/zerin"},
      {"--settings, relative to the start folder",
       {{"HOME", "/home/op"}},
       "st/a.ini",
       "/lab/st/a.ini",
       "/home/op/.local/share/zerin",
       "/home/op/.local/state/zerin"},
      {"--settings, absolute",
       {{"HOME", "/home/op"}},
       "/etc/zerin/b.ini",
       "/etc/zerin/b.ini",
       "/home/op/.local/share/zerin",
       "/home/op/.local/state/zerin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramPaths p = programPaths("/lab", environment(c.env), c.settingsOption);
    EXPECT_EQ(p.startFolder, "/lab");
    EXPECT_EQ(p.settingsFile, c.settings);
    EXPECT_EQ(p.settingsGiven, *c.settingsOption != '\0');
    EXPECT_EQ(p.dataFolder, c.data);
    EXPECT_EQ(p.stateFolder, c.state);
    EXPECT_EQ(p.bulkFile(), std::string(c.data) + "/tempbulk.bin");
    EXPECT_EQ(p.spoolFile(), std::string(c.state) + "/store.spool");
  }
}

class SettingsAdoption : public StorageTest {
 protected:
  ProgramPaths paths(const std::string& settingsOption = {}) const {
    return programPaths(path("start"), environment({{"HOME", path("home")}}), settingsOption);
  }
  std::string oldFile() const { return path("start/INI/ElmarApp.ini"); }
  std::string newFile() const { return path("home/.config/zerin/zerin.ini"); }
  static void put(const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(file).parent_path());
    writeBytes(file, text);
  }
};

// Whatever the files, no settings text is lost or changed: the old file is never touched, the
// new one is only ever made as a copy of the old, and the operator is told when an old file
// is copied or passed over.
TEST_F(SettingsAdoption, AnOldFileIsCopiedOnceAndNeverLost) {
  struct Case {
    const char* what;
    const char* oldText;  // null: no old file
    const char* newText;  // null: no new file
    bool option;          // --settings names a file of its own
    bool copied;
    const char* noteHas;  // empty: nothing to tell
  };
  const Case cases[] = {
      {"nothing anywhere", nullptr, nullptr, false, false, ""},
      {"only the new file", nullptr, "[Graph]\nNPoints=7\n", false, false, ""},
      {"only the old file", "[Graph]\nNPoints=9\n; kept\n", nullptr, false, true, "was copied to"},
      {"both, the same", "[Graph]\nNPoints=9\n", "[Graph]\nNPoints=9\n", false, false, ""},
      {"both, different", "[Graph]\nNPoints=9\n", "[Graph]\nNPoints=7\n", false, false,
       "is not read"},
      {"--settings", "[Graph]\nNPoints=9\n", nullptr, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("start"));
    fs::remove_all(path("home"));
    if (c.oldText) put(oldFile(), c.oldText);
    if (c.newText) put(newFile(), c.newText);
    const ProgramPaths p = paths(c.option ? path("own.ini") : std::string());
    const SettingsSource s = adoptSettingsFile(p);
    EXPECT_EQ(s.file, c.option ? path("own.ini") : newFile());
    EXPECT_EQ(s.copied, c.copied);
    if (*c.noteHas) {
      EXPECT_NE(s.note.find(c.noteHas), std::string::npos) << s.note;
      EXPECT_NE(s.note.find(oldFile()), std::string::npos) << s.note;
      EXPECT_NE(s.note.find(newFile()), std::string::npos) << s.note;
    } else {
      EXPECT_EQ(s.note, "");
    }
    if (c.oldText) {
      EXPECT_EQ(readBytes(oldFile()), c.oldText);
    }
    const char* expectNew = c.newText ? c.newText : c.copied ? c.oldText : nullptr;
    if (expectNew) {
      EXPECT_EQ(readBytes(newFile()), expectNew);
    } else {
      EXPECT_FALSE(fs::exists(newFile()));
    }
    // A second start finds the settings where the first left them, and says nothing more.
    const SettingsSource again = adoptSettingsFile(p);
    EXPECT_EQ(again.file, s.file);
    EXPECT_FALSE(again.copied);
    if (c.copied) {
      EXPECT_EQ(again.note, "");
    }
  }
}

TEST_F(SettingsAdoption, AnUnwritableNewPlaceLeavesTheOldFileInUse) {
  put(oldFile(), "[Graph]\nNPoints=9\n");
  put(path("home/.config"), "a file where the folder should be");
  const SettingsSource s = adoptSettingsFile(paths());
  EXPECT_EQ(s.file, oldFile());
  EXPECT_FALSE(s.copied);
  EXPECT_NE(s.note.find("could not be copied"), std::string::npos) << s.note;
  EXPECT_EQ(readBytes(oldFile()), "[Graph]\nNPoints=9\n");
}

}  // namespace
}  // namespace zerin
