#include "storage/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "storage_fixture.h"

namespace zerin {
namespace {

using testing::StorageTest;

class FilesTest : public StorageTest {
 protected:
  TFiles files;  // created after the fixture pinned the locale
};

TEST_F(FilesTest, CreateGivesTabAndNoFile) {
  EXPECT_EQ(files.sepChar, '\t');
  EXPECT_TRUE(files.fname.empty());
}

TEST_F(FilesTest, OpenFileWritesTheTitleOrTheDefaultFirstLine) {
  const std::string name = path("a.csv");
  files.sepChar = ',';
  ASSERT_TRUE(files.OpenFile(name, ""));
  EXPECT_EQ(readBytes(name), "glassMill " + name + ",,1/2/26,3:04:05 AM\r\n");
  EXPECT_EQ(files.fname, name);

  // Opening again empties the file and writes the given title.
  files.WriteString("old record");
  ASSERT_TRUE(files.OpenFile(name, "Title"));
  EXPECT_EQ(readBytes(name), "Title\r\n");
}

TEST_F(FilesTest, OpenFileThatCannotBeCreatedReportsAndStillBindsTheName) {
  ::mkdir(path("folder").c_str(), 0755);
  for (const std::string& name : {path("missing/a.csv"), path("folder")}) {
    prompts_.asked.clear();
    EXPECT_FALSE(files.OpenFile(name, "T"));
    ASSERT_EQ(prompts_.asked.size(), 1u);
    EXPECT_EQ(prompts_.asked[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts_.asked[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(prompts_.asked[0].text, "File access error, file: " + name);
    EXPECT_EQ(files.fname, name);
  }
}

TEST_F(FilesTest, RecordsRoundTripWithTheirEmptyFields) {
  struct Case {
    TStringList written;
    std::string line;
    TStringList read;
  } cases[] = {
      {{"a", "b,c", ""}, "a,b,c,", {"a", "b", "c", ""}},  // the separator inside splits a field
      {{"", "x"}, ",x", {"", "x"}},
      {{"a", "", "", "b"}, "a,,,b", {"a", "", "", "b"}},
      {{"only"}, "only", {"only"}},
      {{"Grüße", "µW"}, "Grüße,µW", {"Grüße", "µW"}},
      {{}, "", {}},  // an empty record is an empty line: no fields
  };
  const std::string name = path("r.csv");
  files.sepChar = ',';
  ASSERT_TRUE(files.OpenFile(name, "head"));
  std::string expected = "head\r\n";
  for (const auto& c : cases) {
    files.WriteRecord(c.written);
    expected += c.line + "\r\n";
  }
  EXPECT_EQ(readBytes(name), expected);

  std::string title;
  files.OpenReadFile(name, true, title);
  EXPECT_EQ(title, "head");
  for (const auto& c : cases) {
    TStringList rec{"stale"};
    EXPECT_EQ(files.ReadRecord(rec), static_cast<int>(c.read.size())) << c.line;
    EXPECT_EQ(rec, c.read) << c.line;
  }
  TStringList rec{"stale"};
  EXPECT_EQ(files.ReadRecord(rec), 0);  // end of the file
  EXPECT_TRUE(rec.empty());
  EXPECT_EQ(files.ReadString(), "");
  files.CloseTheFile();
}

TEST_F(FilesTest, ReadStringTakesAnyLineEnd) {
  const std::string name = path("ends.txt");
  writeBytes(name, "crlf\r\nlf\ncr\rlast");
  std::string title;
  files.OpenReadFile(name, false, title);
  for (const char* line : {"crlf", "lf", "cr", "last", ""}) EXPECT_EQ(files.ReadString(), line);
  files.CloseTheFile();
}

TEST_F(FilesTest, MissingFileForReadingIsReportedAndLeavesTheHandle) {
  const std::string missing = path("nothing.csv");
  files.fname = "kept";
  std::string title = "unchanged";
  files.OpenReadFile(missing, true, title);
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].kind, MsgKind::Error);
  EXPECT_EQ(prompts_.asked[0].text, "TFiles: File " + missing + " does not exist!");
  EXPECT_EQ(title, "unchanged");
  EXPECT_EQ(files.fname, "kept");
  try {
    files.CloseTheFile();
    FAIL() << "closing a handle that is not open must raise";
  } catch (const FileError& e) {
    EXPECT_EQ(e.code(), kFileNotOpen);
  }
}

TEST_F(FilesTest, AppendingToAMissingFileRaises) {
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"WriteString", [&] { files.WriteString("x"); }},
      {"WriteRecord",
       [&] {
         files.WriteRecord({"a", "b"});
       }},
      {"WriteInteger", [&] { files.WriteInteger(1); }},
      {"WriteBoolean", [&] { files.WriteBoolean(true); }},
      {"WriteFloat", [&] { files.WriteFloat(1.f); }},
      {"TimestampAndWriteDataPoint",
       [&] {
         TStringList d{"v"};
         files.TimestampAndWriteDataPoint(d);
       }},
  };
  files.fname = path("gone.csv");
  for (const auto& [name, write] : writes) {
    try {
      write();
      ADD_FAILURE() << name << " did not raise";
    } catch (const FileError& e) {
      EXPECT_EQ(e.code(), ENOENT) << name;
      EXPECT_NE(std::string(e.what()).find(files.fname), std::string::npos) << name;
    }
  }
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(FilesTest, ValueLinesAndHeaderLines) {
  const std::string name = path("v.txt");
  files.fname = name;
  files.WriteHeader({"h1", "h2"});  // creates the file
  files.WriteHeader({"h3"});        // appends
  files.WriteInteger(-42);
  files.WriteBoolean(true);
  files.WriteBoolean(false);
  files.WriteFloat(-2.5f);
  files.WriteFloat(3.14159f);
  EXPECT_EQ(readBytes(name), "h1\r\nh2\r\nh3\r\n-42\r\n1\r\n0\r\n-2.50\r\n3.14\r\n");

  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TFiles german;
  german.fname = name;
  german.WriteFloat(-2.5f);
  EXPECT_TRUE(readBytes(name).ends_with("\r\n-2,50\r\n"));
}

TEST_F(FilesTest, FindNextFilenameNumbersAfterTheExtension) {
  struct Case {
    std::string base;
    std::vector<std::string> existing;
    std::string expected;
  } cases[] = {
      {"data.csv", {"data.csv", "data.csv1", "data.csv2"}, "data.csv3"},
      {"fresh.csv", {"fresh.csv"}, "fresh.csv1"},  // the name itself is never tested
      {"run", {"run1", "run3"}, "run2"},           // the first gap
      {"50%d.csv", {}, "50%d.csv1"},               // a name with "%" is taken as it stands
  };
  for (const auto& c : cases) {
    for (const auto& e : c.existing) writeBytes(path(e), "x");
    EXPECT_EQ(files.FindNextFilename(path(c.base)), path(c.expected)) << c.base;
  }
}

TEST_F(FilesTest, TimestampedLinesUseTabsAndTheElapsedTicks) {
  const std::string name = path("t.txt");
  files.sepChar = ',';
  TStringList data{"a", "b"};
  files.TimestampAndWriteDataPoint(data);  // no current file: nothing happens
  EXPECT_EQ(data, (TStringList{"a", "b"}));

  ASSERT_TRUE(files.OpenFile(name, "T"));
  clock_.setTicksBeforeWrap(100);  // the tick counter wraps during the measurement
  files.StartTimeStamp();
  clock_.advanceMillis(250);
  files.TimestampAndWriteDataPoint(data);
  EXPECT_EQ(data, (TStringList{"1/2/26", "3:04:05 AM", "250", "a", "b"}));
  EXPECT_EQ(readBytes(name), "T\r\n1/2/26\t3:04:05 AM\t250\ta\tb\r\n");
}

TEST_F(FilesTest, WritingRebindsTheReadingHandle) {
  const std::string name = path("rw.csv");
  ASSERT_TRUE(files.OpenFile(name, "line"));
  std::string title;
  files.OpenReadFile(name, false, title);
  files.WriteString("more");
  EXPECT_THROW(files.ReadString(), FileError);
  EXPECT_THROW(files.CloseTheFile(), FileError);
}

}  // namespace
}  // namespace zerin
