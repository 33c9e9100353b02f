// The settings file on disk: INI/ElmarApp.ini below the start-up directory.
#include <QDir>
#include <cerrno>

#include "storage/file_error.h"
#include "storage/settings.h"
#include "storage/text_file.h"

namespace zerin {

namespace {

// The text of the settings file; empty when it is missing or cannot be read (which reads as
// every default, as a missing file does).
std::string settingsTextOrEmpty(const std::string& appPath) {
  try {
    return readWholeFile(settingsFilePath(appPath)).value_or(std::string());
  } catch (const FileError&) {
    return {};
  }
}

}  // namespace

std::string settingsFilePath(const std::string& appPath) {
  return QDir(QString::fromStdString(appPath)).filePath("INI/ElmarApp.ini").toStdString();
}

Settings LoadSettings(const std::string& appPath, int totalChannels, const RegionalFormats& f) {
  QDir(QString::fromStdString(appPath)).mkpath("INI");
  return parseSettings(settingsTextOrEmpty(appPath), totalChannels, f);
}

void SaveSettings(const std::string& appPath, const Settings& s, const RegionalFormats& f) {
  const std::string path = settingsFilePath(appPath);
  // A file that exists but cannot be read is not overwritten: its other keys would be lost.
  const std::string oldText = readWholeFile(path).value_or(std::string());
  if (!QDir(QString::fromStdString(appPath)).mkpath("INI")) {
    throw fileErrorFor("Cannot create folder for", path, ENOENT);
  }
  writeWholeFile(path, mergeSettings(oldText, s, f));
}

std::vector<SeriesColor> LoadChannelColors(const std::string& appPath, int seriesCount) {
  return parseChannelColors(settingsTextOrEmpty(appPath), seriesCount);
}

}  // namespace zerin
