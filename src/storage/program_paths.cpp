#include "storage/program_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "storage/file_error.h"
#include "storage/text_file.h"

namespace zerin {

namespace fs = std::filesystem;

namespace {

// $NAME when it holds an absolute path (the XDG rule: a relative one is ignored), otherwise
// $HOME/fallback.
std::string xdgFolder(const Environment& env, const char* name, const char* fallback) {
  const std::string value = env(name);
  if (!value.empty() && value.front() == '/') return value;
  std::string home = env("HOME");
  if (home.empty()) home = "/";
  return (fs::path(home) / fallback).lexically_normal().string();
}

std::string under(const std::string& folder, const char* name) {
  return (fs::path(folder) / name).lexically_normal().string();
}

std::string textOrEmpty(const std::string& path) {
  try {
    return readWholeFile(path).value_or(std::string());
  } catch (const FileError&) {
    return {};
  }
}

}  // namespace

std::string processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

ProgramPaths programPaths(const std::string& startFolder, const Environment& env,
                          const std::string& settingsFile) {
  ProgramPaths p;
  p.startFolder = startFolder;
  const std::string config = under(xdgFolder(env, "XDG_CONFIG_HOME", ".config"), "zerin");
  p.dataFolder = under(xdgFolder(env, "XDG_DATA_HOME", ".local/share"), "zerin");
  p.stateFolder = under(xdgFolder(env, "XDG_STATE_HOME", ".local/state"), "zerin");
  if (settingsFile.empty()) {
    p.settingsFile = under(config, "zerin.ini");
  } else {
    p.settingsFile = (fs::path(startFolder) / settingsFile).lexically_normal().string();
    p.settingsGiven = true;
  }
  return p;
}

ProgramPaths currentProgramPaths(const std::string& settingsFile) {
  std::error_code ec;
  std::string start = fs::current_path(ec).string();
  if (ec) start = processEnvironment("PWD");
  return programPaths(start, processEnvironment, settingsFile);
}

std::string oldSettingsFile(const std::string& startFolder) {
  return under(startFolder, "INI/ElmarApp.ini");
}

SettingsSource adoptSettingsFile(const ProgramPaths& paths) {
  SettingsSource source;
  source.file = paths.settingsFile;
  if (paths.settingsGiven) return source;
  const std::string old = oldSettingsFile(paths.startFolder);
  std::error_code ec;
  if (!fs::is_regular_file(old, ec) || fs::equivalent(old, paths.settingsFile, ec)) return source;
  if (fs::exists(paths.settingsFile, ec)) {
    if (textOrEmpty(old) != textOrEmpty(paths.settingsFile))
      source.note = "The settings file " + old + " is not read: the settings live in " +
                    paths.settingsFile + " (--settings " + old + " reads that file instead).";
    return source;
  }
  if (makeFolder(fs::path(paths.settingsFile).parent_path().string()) &&
      fs::copy_file(old, paths.settingsFile, ec) && !ec) {
    source.copied = true;
    source.note = "The settings file " + old + " was copied to " + paths.settingsFile +
                  ", where the settings now live; \"Save Setup\" writes them there. The old "
                  "file is left as it was.";
    return source;
  }
  // The new place cannot be written: the old file stays the settings file of this run.
  source.file = old;
  source.note = "The settings are read from " + old + ": they could not be copied to " +
                paths.settingsFile + (ec ? " (" + ec.message() + ")" : std::string()) + ".";
  return source;
}

bool makeFolder(const std::string& folder) {
  if (folder.empty()) return true;  // the current folder
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

}  // namespace zerin
