#include "storage/data_file_prep.h"

#include <QDir>
#include <QFileInfo>

#include "storage_fixture.h"

namespace zerin {
namespace {

using testing::StorageTest;

const std::string kAppendQuestion = "Data file exists, append?\n";  // and the file's name
constexpr const char* kTitle = "Vantrel Corp. CSV Data File,1/2/26,3:04:05 AM\r\n";

class DataFilePrepTest : public StorageTest {
 protected:
  DataFilePrepTest() { csvFile.sepChar = ','; }

  Settings settingsFor(DataFileKind kind, const std::string& dataFile) const {
    Settings s = defaultSettings(0);
    s.dataFile = dataFile;
    s.csv = kind == DataFileKind::Csv;
    s.xls = kind == DataFileKind::Xls;
    s.noFile = kind == DataFileKind::NoFile;
    return s;
  }
  DataFilePreparation prepare(DataFileKind kind, const std::string& dataFile) {
    return PrepareDataFile(settingsFor(kind, dataFile), dir(), csvFile);
  }

  TFiles csvFile;
};

TEST_F(DataFilePrepTest, ExistingFileAsksWhetherToAppend) {
  const struct {
    DataFileKind kind;
    MsgResult answer;
    bool append;
    WorkbookStep workbook;
    const char* contentAfter;
  } cases[] = {
      {DataFileKind::Csv, MsgResult::Yes, true, WorkbookStep::None, "kept\r\n"},
      // No is remembered (the box unticked); the file starts again when a run writes.
      {DataFileKind::Csv, MsgResult::No, false, WorkbookStep::None, "kept\r\n"},
      {DataFileKind::Xls, MsgResult::Yes, true, WorkbookStep::Continue, "kept\r\n"},
      {DataFileKind::Xls, MsgResult::No, false, WorkbookStep::None, "kept\r\n"},
  };
  for (const auto& c : cases) {
    writeBytes(path("run.csv"), "kept\r\n");
    prompts_.asked.clear();
    prompts_.answers = {c.answer};
    const DataFilePreparation p = prepare(c.kind, "run.csv");
    EXPECT_EQ(askedTexts(), std::vector<std::string>{kAppendQuestion + path("run.csv")});
    EXPECT_EQ(prompts_.asked[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts_.asked[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.fileName, path("run.csv"));
    EXPECT_EQ(p.appendBox, std::optional<bool>(c.append));
    EXPECT_EQ(p.append, c.append);
    EXPECT_EQ(p.csvAppend, c.kind == DataFileKind::Csv && c.append);
    EXPECT_FALSE(p.fileCreated);
    EXPECT_EQ(p.workbook, c.workbook);
    EXPECT_EQ(readBytes(path("run.csv")), c.contentAfter);
  }
  EXPECT_EQ(csvFile.fname, path("run.csv"));
}

TEST_F(DataFilePrepTest, MissingFileIsStartedWithoutAQuestion) {
  DataFilePreparation p = prepare(DataFileKind::Csv, "new.csv");
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_TRUE(p.fileCreated);
  EXPECT_FALSE(p.appendBox.has_value());
  EXPECT_EQ(readBytes(path("new.csv")), kTitle);

  p = prepare(DataFileKind::Xls, "new.xls");
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_TRUE(p.fileCreated);
  EXPECT_FALSE(p.append);
  EXPECT_EQ(p.workbook, WorkbookStep::InitWithoutClearing);  // the workbook writes the file
}

TEST_F(DataFilePrepTest, MissingFolderIsCreatedOrTheLoadStops) {
  for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
    const std::string folder = path("a/b") + "/";
    prompts_.asked.clear();
    prompts_.answers = {answer};
    const DataFilePreparation p = prepare(DataFileKind::Csv, folder + "run.csv");
    ASSERT_EQ(askedTexts(),
              std::vector<std::string>{"Directory " + folder + " does not exist. Create ?"});
    EXPECT_EQ(prompts_.asked[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts_.asked[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(csvFile.fname, folder + "run.csv");
    if (answer == MsgResult::No) {
      EXPECT_TRUE(p.folderRefused);
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder)));
      EXPECT_FALSE(p.fileCreated);
    } else {
      EXPECT_FALSE(p.folderRefused);
      EXPECT_EQ(readBytes(folder + "run.csv"), kTitle);
      EXPECT_TRUE(p.fileCreated);
    }
  }
}

TEST_F(DataFilePrepTest, FolderThatCannotBeCreatedShowsErrorAndGoesOn) {
  writeBytes(path("plain"), "a file, not a folder");
  const std::string name = path("plain/sub") + "/run.csv";
  prompts_.answers = {MsgResult::Yes};
  const DataFilePreparation p = prepare(DataFileKind::Csv, name);
  EXPECT_EQ(askedTexts(), (std::vector<std::string>{
                              "Directory " + path("plain/sub") + "/ does not exist. Create ?",
                              "Error", "File access error, file: " + name}));
  EXPECT_FALSE(p.folderRefused);
  EXPECT_FALSE(p.fileCreated);
}

TEST_F(DataFilePrepTest, KindsWithoutPreparation) {
  DataFilePreparation p = prepare(DataFileKind::NoFile, "data");
  EXPECT_EQ(p.kind, DataFileKind::NoFile);
  EXPECT_TRUE(p.fileName.empty());
  p = prepare(DataFileKind::None, "data");  // nothing selected: the name is kept
  EXPECT_EQ(p.kind, DataFileKind::None);
  EXPECT_EQ(p.fileName, path("data"));
  p = prepare(DataFileKind::Csv, "");  // no name: nothing to create
  EXPECT_EQ(p.kind, DataFileKind::Csv);
  EXPECT_FALSE(p.fileCreated);
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_TRUE(QDir(QString::fromStdString(dir())).entryList(QDir::Files).isEmpty());
}

TEST_F(DataFilePrepTest, NamesWithoutAFolderLieBelowTheStartUpDirectory) {
  const struct {
    std::string dataFile, expected;
  } cases[] = {
      {"data", "/app/data"},
      {"sub/run.csv", "/app/sub/run.csv"},
      {"./run.csv", "/app/run.csv"},
      {"/srv/run.csv", "/srv/run.csv"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dataFilePath(c.dataFile, "/app"), c.expected);
}

}  // namespace
}  // namespace zerin
