// The settings file on disk.
#include <cerrno>
#include <filesystem>

#include "storage/file_error.h"
#include "storage/program_paths.h"
#include "storage/settings.h"
#include "storage/text_file.h"

namespace zerin {

namespace {

// The text of the settings file; empty when it is missing or cannot be read (which reads as
// every default, as a missing file does).
std::string settingsTextOrEmpty(const std::string& file) {
  try {
    return readWholeFile(file).value_or(std::string());
  } catch (const FileError&) {
    return {};
  }
}

std::string folderOf(const std::string& file) {
  return std::filesystem::path(file).parent_path().string();
}

}  // namespace

Settings LoadSettings(const std::string& file, int totalChannels, const RegionalFormats& f) {
  makeFolder(folderOf(file));
  return parseSettings(settingsTextOrEmpty(file), totalChannels, f);
}

void SaveSettings(const std::string& file, const Settings& s, const RegionalFormats& f) {
  // A file that exists but cannot be read is not overwritten: its other keys would be lost.
  const std::string oldText = readWholeFile(file).value_or(std::string());
  if (!makeFolder(folderOf(file))) throw fileErrorFor("Cannot create folder for", file, ENOENT);
  writeWholeFile(file, mergeSettings(oldText, s, f));
}

std::vector<SeriesColor> LoadChannelColors(const std::string& file, int seriesCount) {
  return parseChannelColors(settingsTextOrEmpty(file), seriesCount);
}

}  // namespace zerin
