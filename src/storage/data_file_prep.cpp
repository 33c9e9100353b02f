#include "storage/data_file_prep.h"

#include <QDir>
#include <QFileInfo>

#include "seams/prompts.h"
#include "storage/csv_layout.h"

namespace zerin {

std::string dataFilePath(const std::string& dataFile, const std::string& appPath) {
  if (dataFile.empty()) return {};
  const QString name = QString::fromStdString(dataFile);
  if (!QDir::isRelativePath(name)) return dataFile;
  return QDir::cleanPath(QDir(QString::fromStdString(appPath)).filePath(name)).toStdString();
}

bool DataFolderCheck(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return true;  // no folder part: nothing to create
  const std::string folder = fileName.substr(0, slash + 1);
  if (QFileInfo(QString::fromStdString(folder)).isDir()) return true;
  if (prompts().message(MsgKind::Warning, MsgButtons::YesNo,
                        "Directory " + folder + " does not exist. Create ?") != MsgResult::Yes) {
    return false;
  }
  if (!QDir().mkpath(QString::fromStdString(folder))) {
    prompts().message(MsgKind::Information, MsgButtons::Ok, "Error");
  }
  return true;
}

std::string DataFileExistsQuestion(const std::string& fileName) {
  return "Data file exists, append?\n" + fileName;
}

DataFilePreparation PrepareDataFile(const Settings& s, const std::string& appPath,
                                    TFiles& csvFile) {
  DataFilePreparation p;
  p.kind = selectedDataFileKind(s);
  p.fileName = dataFilePath(s.dataFile, appPath);
  if (p.kind == DataFileKind::None) return p;
  if (p.kind == DataFileKind::NoFile) {
    p.fileName.clear();
    return p;
  }
  const bool csv = p.kind == DataFileKind::Csv;
  if (csv) csvFile.fname = p.fileName;
  if (p.fileName.empty()) return p;
  if (!DataFolderCheck(p.fileName)) {
    p.folderRefused = true;
    return p;
  }
  const QFileInfo info(QString::fromStdString(p.fileName));
  if (info.exists() && !info.isDir()) {
    // Only a No leaves the file to be started again: a question dismissed keeps its data.
    const bool yes = prompts().message(MsgKind::Warning, MsgButtons::YesNo,
                                       DataFileExistsQuestion(p.fileName)) != MsgResult::No;
    p.appendBox = yes;
    p.append = yes;
    if (csv) {
      // A No is remembered by the unticked box: the file starts again when a run starts
      // writing, not now, so nothing is lost before the operator has even begun.
      p.csvAppend = yes;
    } else if (yes) {
      p.workbook = WorkbookStep::Continue;
    }
  } else if (csv) {
    p.fileCreated = RestartCsvFile(csvFile, p.fileName);
  } else {
    p.workbook = WorkbookStep::InitWithoutClearing;
    p.fileCreated = true;
  }
  return p;
}

}  // namespace zerin
