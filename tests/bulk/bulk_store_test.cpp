// Saving and loading bulk files: the copy, what a load shows, and the files a load refuses.
#include "bulk/bulk_store.h"

#include <filesystem>
#include <fstream>

#include "bulk_fixture.h"

namespace zerin {
namespace {

using testing::BulkTest;
namespace fs = std::filesystem;

class StoreTest : public BulkTest {
 protected:
  std::string steadyFile(const std::string& name, long long blocks, double minutes) {
    return writeBulkFile(name, blocks, minutes, [](uint8_t* b, long long k) {
      for (size_t i = 0; i < kBulkBlockBytes; i += 3) {
        b[i] = static_cast<uint8_t>(k);
        b[i + 1] = 0x20;
        b[i + 2] = 3;
      }
    });
  }
  // Changes byte `at` of a copy of `path`.
  std::string spoilt(const std::string& path, const std::string& name, size_t at, uint8_t v) {
    const std::string copy = dir + "/" + name;
    fs::copy_file(path, copy);
    std::fstream f(copy, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(static_cast<char>(v));
    return copy;
  }
};

TEST_F(StoreTest, LoadShowsTheRunAndMakesItCurrent) {
  const std::string path = steadyFile("run300.bin", 300, 2.5);
  prompts.files.push_back(path);
  session.bulksaved = false;
  const BulkLoadResult r = LoadBulkClick(session);
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(prompts.dialogs.back().title, "Open BulkFile");
  EXPECT_EQ(r.name, path);
  EXPECT_EQ(r.totalCountText, "Count : 15000");
  EXPECT_EQ(r.countText, "15000");
  EXPECT_EQ(r.lengthText, "Test Length : 0:2:30");
  EXPECT_EQ((std::vector<int>{r.header.hours, r.header.minutes, r.header.seconds}),
            (std::vector<int>{0, 2, 30}));
  EXPECT_DOUBLE_EQ(r.bucket, 15000 / 2500.0);
  EXPECT_EQ(session.bulkFile, path);
  EXPECT_FALSE(session.bulksaved) << "loading another file does not save the capture";
  EXPECT_EQ(session.blocks, 300);

  // Cancelled dialogs and names of missing files change nothing.
  prompts.files.push_back("");
  prompts.files.push_back(dir + "/missing.bin");
  EXPECT_FALSE(LoadBulkClick(session).loaded);
  EXPECT_FALSE(LoadBulkClick(session).loaded);
  EXPECT_EQ(session.bulkFile, path);
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(StoreTest, MoreThan65535BlocksCountFromTheFileSize) {
  // The header keeps the count modulo 65536; the records tell the rest. (A sparse file: its
  // records read as zeros, stamped 00:00:00.000.)
  const std::string path = dir + "/long.bin";
  {
    std::vector<uint8_t> header(kBulkRecordBytes, 0);
    WriteHeader(header.data(), {10, 0, 0, 3});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), kBulkRecordBytes);
  }
  fs::resize_file(path, (65536 + 4) * kBulkRecordBytes);
  const BulkLoadResult r = LoadBulkFile(session, path);
  ASSERT_TRUE(r.loaded) << r.error;
  EXPECT_EQ(r.header.blockCount, 3);
  EXPECT_EQ(r.blocks, 65539);
  EXPECT_EQ(r.totalCountText, "Count : 3276950");
}

TEST_F(StoreTest, FilesThatAreNotBulkFilesAreRefused) {
  const std::string good = steadyFile("good.bin", 5, 0.1);
  const std::string current = steadyFile("current.bin", 2, 0.1);
  const std::string oneRecord = dir + "/header-only.bin";
  fs::copy_file(good, oneRecord);
  fs::resize_file(oneRecord, kBulkRecordBytes);
  const std::string ragged = dir + "/ragged.bin";
  fs::copy_file(good, ragged);
  fs::resize_file(ragged, 3 * kBulkRecordBytes + 17);
  const std::string empty = dir + "/empty.bin";
  std::ofstream{empty};
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {empty, "it holds no data record"},
      {oneRecord, "it holds no data record"},
      {ragged, "its size (15020 bytes) is not a whole number of 5001-byte records"},
      {spoilt(good, "count.bin", 3, 4), "its header counts 4 blocks but it holds 5"},
      {spoilt(good, "minutes.bin", 1, 60), "its header holds no test length"},
      {spoilt(good, "stamp.bin", 3 * kBulkRecordBytes + kStampAt + 2, 60),
       "record 3 holds no time stamp"},
      {spoilt(good, "quarter.bin", 5 * kBulkRecordBytes + kStampAt + 3, 250),
       "record 5 holds no time stamp"},
      {dir, "it is a folder"},
  };
  ASSERT_TRUE(LoadBulkFile(session, current).loaded);
  session.bulksaved = false;
  for (const Case& c : cases) {
    prompts.asked.clear();
    const BulkLoadResult r = LoadBulkFile(session, c.path);
    EXPECT_FALSE(r.loaded) << c.path;
    ASSERT_EQ(prompts.asked.size(), 1u) << c.path;
    EXPECT_EQ(prompts.asked[0].text,
              "The file " + c.path + " is not a bulk file: " + c.reason + ".");
    EXPECT_EQ(session.bulkFile, current);
    EXPECT_FALSE(session.bulksaved);
  }
}

TEST_F(StoreTest, SaveCopiesTheCurrentFile) {
  const std::string captured = steadyFile("tempbulk.bin", 3, 0.1);
  const std::string loaded = steadyFile("loaded.bin", 7, 0.2);
  session.bulkFile = captured;
  session.bulksaved = false;

  prompts.files.push_back(dir + "/saved.bin");
  const BulkSaveResult first = SaveBulkClick(session);
  EXPECT_TRUE(first.saved);
  EXPECT_EQ(prompts.dialogs.back().title, "Save Data File");
  EXPECT_EQ(prompts.dialogs.back().defaultExtension, "BIN");
  EXPECT_EQ(readText(dir + "/saved.bin"), readText(captured));
  EXPECT_TRUE(session.bulksaved);

  // After a load the loaded file is current: that is what a save copies (over an older copy).
  ASSERT_TRUE(LoadBulkFile(session, loaded).loaded);
  EXPECT_TRUE(SaveBulkFile(session, dir + "/saved.bin").saved);
  EXPECT_EQ(readText(dir + "/saved.bin"), readText(loaded));
  EXPECT_FALSE(fs::exists(dir + "/saved.bin.part"));
  // Saving the current file onto itself changes nothing.
  EXPECT_TRUE(SaveBulkFile(session, loaded).saved);
  EXPECT_EQ(fs::file_size(loaded), 8 * kBulkRecordBytes);
  EXPECT_TRUE(prompts.asked.empty());
}

// Capture, load another file, save: the save takes the capture that was never saved, with its
// companion files; only then does the session count it as saved.
TEST_F(StoreTest, AnUnsavedCaptureIsWhatASaveAfterALoadCopies) {
  const std::string captured = steadyFile("tempbulk.bin", 3, 0.1);
  std::ofstream(captured + ".journal") << "{\"event\":\"journal\"}\n";
  const std::string loaded = steadyFile("loaded.bin", 7, 0.2);
  session.bulkFile = captured;
  session.capturedFile = captured;
  session.bulksaved = false;

  ASSERT_TRUE(LoadBulkFile(session, loaded).loaded);
  EXPECT_EQ(session.bulkFile, loaded);
  EXPECT_FALSE(session.bulksaved) << "START must still ask before overwriting the capture";

  ASSERT_TRUE(SaveBulkFile(session, dir + "/kept.bin").saved);
  EXPECT_EQ(readText(dir + "/kept.bin"), readText(captured));
  EXPECT_EQ(readText(dir + "/kept.bin.journal"), readText(captured + ".journal"));
  EXPECT_TRUE(session.bulksaved);

  // Saved once, the capture is safe: a further save copies the current (loaded) file, which
  // has no companion.
  ASSERT_TRUE(SaveBulkFile(session, dir + "/copy.bin").saved);
  EXPECT_EQ(readText(dir + "/copy.bin"), readText(loaded));
  EXPECT_FALSE(fs::exists(dir + "/copy.bin.journal"));
  EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(StoreTest, AFailedCopyIsReportedAndLeavesTheRunUnsaved) {
  session.bulkFile = steadyFile("tempbulk.bin", 3, 0.1);
  session.bulksaved = false;
  const std::string target = dir + "/no such folder/saved.bin";
  const BulkSaveResult r = SaveBulkFile(session, target);
  EXPECT_FALSE(r.saved);
  EXPECT_FALSE(session.bulksaved);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].text.rfind("Cannot save the bulk file to " + target + ": ", 0), 0u);

  // Nothing to save.
  session.bulkFile.clear();
  EXPECT_FALSE(SaveBulkFile(session, dir + "/x.bin").saved);
  EXPECT_FALSE(session.bulksaved);
  EXPECT_FALSE(fs::exists(dir + "/x.bin"));
}

}  // namespace
}  // namespace zerin
