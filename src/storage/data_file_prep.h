// The preparation of the data file named in the settings, done at start-up after the settings
// are read: the folder check, the question "Data file exists, append?" and the start of a
// missing CSV file. An existing file is never emptied here. The window applies the outcome to its
// controls; the workbook steps are left to it.
#pragma once

#include <optional>
#include <string>

#include "storage/files.h"
#include "storage/settings.h"

namespace zerin {

// What the window does with the workbook after the preparation of an XLS file.
enum class WorkbookStep {
  None,
  Continue,            // the append box is ticked: ContinueWorkbook
  InitWithoutClearing  // a new file: InitWorkbook without clearing
};

struct DataFilePreparation {
  DataFileKind kind = DataFileKind::None;  // the kind to select; None: "No Data File" stays
  std::string fileName;                    // for edFileName (empty with "No Data File")
  bool folderRefused = false;              // the folder was not created: nothing was prepared
  std::optional<bool> appendBox;           // tick or untick the kind's append box; nullopt: leave
  bool csvAppend = false;
  bool append = false;
  bool fileCreated = false;
  WorkbookStep workbook = WorkbookStep::None;
};

// The data file that "Data File" names: a relative name is taken below the start-up directory
// `appPath` (the current directory may have moved since); an empty name stays empty.
std::string dataFilePath(const std::string& dataFile, const std::string& appPath);

// Folder check: when the folder of `fileName` (up to and including its last "/") does not exist,
// asks "Directory %s does not exist. Create ?" and creates it on Yes (a failure shows "Error").
// False when the operator answers No.
bool DataFolderCheck(const std::string& fileName);

// "Data file exists, append?" with the file's name on a line of its own.
std::string DataFileExistsQuestion(const std::string& fileName);

// Selects and prepares the data file of `s`: CSV makes the file current in `csvFile`, asks to
// append to an existing file (No leaves it as it is: the run restarts it when it starts
// writing) and starts a missing one; XLS asks the same and
// tells which workbook step follows. A file without a name is not prepared.
DataFilePreparation PrepareDataFile(const Settings& s, const std::string& appPath, TFiles& csvFile);

}  // namespace zerin
