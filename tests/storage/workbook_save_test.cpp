// Saving replaces the file atomically: a failed save leaves the previous file as it was and no
// temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "storage/workbook_check.h"
#include "storage/workbook_error.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {
namespace {

using testing::FilesIn;
using testing::TempFolder;
namespace fs = std::filesystem;

Workbook Rows(int rows, const std::string& mark) { return testing::NumberedRows(rows, mark, 24); }

TEST(WorkbookSave, FailuresKeepTheOldFileAndLeaveNoTemporaryFile) {
  TempFolder dir;
  std::ofstream(dir.file("plain-file")) << "not a folder";
  fs::create_directory(dir.path() / "a-folder");
  fs::create_directory(dir.path() / "read-only");
  const std::string readOnlyFile = dir.file("read-only/data.xls");
  SaveWorkbookFile(Rows(2, "old"), readOnlyFile);
  fs::permissions(dir.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = ::geteuid() == 0;  // root writes into read-only folders

  struct Case {
    const char* name;
    std::string path;
    const char* reason;
    bool skip;
  };
  const Case cases[] = {
      {"missing folder", dir.file("no-such-folder/data.xls"), "No such file", false},
      {"folder is a file", dir.file("plain-file/data.xls"), "Not a directory", false},
      {"target is a folder", dir.file("a-folder"), "Is a directory", false},
      {"read-only folder", readOnlyFile, "Permission denied", root},
      {"no file name", "", "No file name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.skip) continue;
    const size_t before = FilesIn(dir.path()) + FilesIn(dir.path() / "read-only");
    try {
      SaveWorkbookFile(Rows(3, "new"), c.path);
      ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(FilesIn(dir.path()) + FilesIn(dir.path() / "read-only"), before);
  }
  fs::permissions(dir.path() / "read-only", fs::perms::owner_all);
  EXPECT_EQ(LoadWorkbookFile(readOnlyFile).cell(0, 0)->text, "old");
}

// A file size limit stands in for a full disk: the write fails part-way through the new file.
TEST(WorkbookSave, FileSizeLimitKeepsThePreviousContent) {
  TempFolder dir;
  const std::string file = dir.file("data.xls");
  const Workbook old = Rows(100, "old");
  SaveWorkbookFile(old, file);
  const auto oldSize = fs::file_size(file);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // let write() fail with EFBIG instead of ending the process
    const rlimit limit{oldSize + 4096, oldSize + 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string outcome = "saved";
    try {
      SaveWorkbookFile(Rows(5000, "new"), file);
    } catch (const WorkbookError& e) {
      outcome = e.what();
    }
    (void)!::write(pipeFds[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string outcome;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(outcome.find("File too large"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find("keeps its previous content"), std::string::npos) << outcome;

  EXPECT_EQ(fs::file_size(file), oldSize);
  testing::ExpectSameCells(old, LoadWorkbookFile(file), "FreeXL");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(WorkbookSave, ReplacingKeepsThePermissionsOfTheFile) {
  TempFolder dir;
  const std::string file = dir.file("data.xls");
  SaveWorkbookFile(Rows(1, "old"), file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Workbook w = Rows(2, "new");
  w.setFileName(file);
  WriteWorkbook(w);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(LoadWorkbookFile(file).cell(0, 0)->text, "new");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace zerin
