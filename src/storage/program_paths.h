// Where the program keeps its files, the way Linux desktops expect: the settings file under
// $XDG_CONFIG_HOME/zerin/ (default ~/.config/zerin/), bulk captures under $XDG_DATA_HOME/zerin/
// (default ~/.local/share/zerin/), working files such as the fleet store's spool under
// $XDG_STATE_HOME/zerin/ (default ~/.local/state/zerin/). Data files named without a folder
// stay relative to the folder the program was started from.
#pragma once

#include <functional>
#include <string>

namespace zerin {

struct ProgramPaths {
  // The folder current at start-up: relative data file names, and the settings file's old place.
  std::string startFolder;
  // The settings file read at start-up and written by "Save Setup".
  std::string settingsFile;
  // True when the command line named the settings file (--settings): then no other is looked for.
  bool settingsGiven = false;
  // Bulk captures: tempbulk.bin and the files kept beside it.
  std::string dataFolder;
  // Working files that outlive a run: the fleet store's spool.
  std::string stateFolder;

  std::string bulkFile() const { return dataFolder + "/tempbulk.bin"; }
  std::string spoolFile() const { return stateFolder + "/store.spool"; }
};

// Looks up an environment variable; empty when it is not set.
using Environment = std::function<std::string(const char* name)>;
// The process's own environment.
std::string processEnvironment(const char* name);

// The places for a program started in `startFolder`; `settingsFile`, when not empty, is the
// settings file the command line named (relative to `startFolder`).
ProgramPaths programPaths(const std::string& startFolder, const Environment& env,
                          const std::string& settingsFile = {});
// The same for this process: the current folder and its environment.
ProgramPaths currentProgramPaths(const std::string& settingsFile = {});

// Where earlier versions kept the settings: INI/ElmarApp.ini below the start folder.
std::string oldSettingsFile(const std::string& startFolder);

// The settings file this run reads and writes. A settings file in the old place with none yet in
// the new one is copied there, once, and left as it was; `note` then tells the operator where the
// settings now live (also when an old file is passed over because the new one exists). Empty
// note: nothing to tell.
struct SettingsSource {
  std::string file;
  std::string note;
  bool copied = false;  // the old file was copied to the new place just now
};
SettingsSource adoptSettingsFile(const ProgramPaths& paths);

// Creates `folder` with its missing parents; false when it cannot be made.
bool makeFolder(const std::string& folder);

}  // namespace zerin
