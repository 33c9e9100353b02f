#include "bulk/bulk_store.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "bulk/bulk_index.h"
#include "bulk/bulk_overview.h"
#include "bulk/bulk_reader.h"
#include "storage/file_io.h"

namespace zerin {

namespace fs = std::filesystem;

FileDialog BulkSaveDialog() {
  return {"Save Data File",
          "Excel Files (*.XLS)|*.xls|CSV File (*.CSV)|*.csv|BIN File (*.BIN)|*.bin", "BIN", ""};
}

FileDialog BulkOpenDialog() { return {"Open BulkFile", "BIN File (*.BIN)|*.bin", "BIN", ""}; }

bool CheckBulkFile(const std::string& path, BulkHeader& header, long long& blocks,
                   std::string& reason, BulkOverview* overview) {
  BulkFileReader file;
  if (!file.open(path, reason)) return false;
  if (file.fileSize() % kBulkRecordBytes != 0) {
    reason = "its size (" + std::to_string(file.fileSize()) +
             " bytes) is not a whole number of 5001-byte records";
    return false;
  }
  if (file.records() < 2) {
    reason = "it holds no data record";
    return false;
  }
  const uint8_t* rec = file.record(0);
  if (!rec) {
    reason = file.lastError();
    return false;
  }
  header = ReadHeader(rec);
  blocks = static_cast<long long>(file.records()) - 1;
  if (header.minutes > 59 || header.seconds > 59) {
    reason = "its header holds no test length";
    return false;
  }
  if (header.blockCount != (blocks & 0xFFFF)) {
    reason = "its header counts " + std::to_string(header.blockCount) + " blocks but it holds " +
             std::to_string(blocks);
    return false;
  }
  // The stamps: an index that describes this file was written only for plausible ones;
  // otherwise the index is built, reading every record's stamp on the way (and the whole run's
  // drawing made ready while the records pass).
  BulkIndex index;
  if (index.open(path)) return true;
  const BulkIndexBuild built = BuildBulkIndex(path, nullptr, overview);
  if (built.readError) {
    reason = built.error;
    return false;
  }
  if (!built.stampsPlausible) {
    reason = "record " + std::to_string(built.badRecord) + " holds no time stamp";
    return false;
  }
  return true;
}

std::string CopyFileWhole(const std::string& from, const std::string& to) {
  // Into a temporary file beside the target, which then replaces the target in one step: a
  // failed copy leaves an earlier file of that name as it was.
  return io::CopyWhole(from, to);
}

std::string CopyBulkCompanions(const std::string& from, const std::string& to) {
  for (const char* suffix : kBulkCompanionSuffixes) {
    std::error_code ec;
    if (!fs::exists(from + suffix, ec)) continue;
    if (std::string failed = CopyFileWhole(from + suffix, to + suffix); !failed.empty())
      return to + suffix + ": " + failed;
  }
  return {};
}

BulkSaveResult SaveBulkFile(BulkSession& session, const std::string& name) {
  BulkSaveResult result;
  result.name = name;
  std::error_code ec;
  const std::string source =
      !session.bulksaved && !session.capturedFile.empty() ? session.capturedFile : session.bulkFile;
  if (source.empty() || !fs::exists(source, ec)) {
    result.error = "Cannot save the bulk file to " + name + ": there is no bulk file to save";
  } else if (fs::exists(name, ec) && fs::equivalent(source, name, ec)) {
    result.saved = true;  // it is that file itself
  } else if (std::string failed = CopyFileWhole(source, name); !failed.empty()) {
    result.error = "Cannot save the bulk file to " + name + ": " + failed;
  } else if (failed = CopyBulkCompanions(source, name); !failed.empty()) {
    result.error = "The bulk file was saved to " + name + ", but not its companion " + failed;
  } else {
    // The index is copied after the bulk file, so the copy is not older than the file it describes.
    CopyBulkIndex(source, name);
    result.saved = true;
  }
  if (result.saved)
    session.bulksaved = true;
  else
    prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
  return result;
}

BulkLoadResult LoadBulkFile(BulkSession& session, const std::string& name) {
  BulkLoadResult result;
  std::error_code ec;
  if (name.empty() || !fs::exists(name, ec)) return result;  // no such file: ignored
  result.name = name;
  BulkHeader header;
  long long blocks = 0;
  std::string reason;
  auto overview = std::make_shared<BulkOverview>();
  if (!CheckBulkFile(name, header, blocks, reason, overview.get())) {
    result.error = "The file " + name + " is not a bulk file: " + reason + ".";
    prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
    return result;
  }
  const double length = HeaderLengthMinutes(header);
  result.loaded = true;
  result.header = header;
  result.blocks = blocks;
  result.countText = std::to_string(50 * blocks);
  result.totalCountText = CountLabelText(50 * blocks);
  result.lengthText = TestLengthLabelText({header.hours, header.minutes, header.seconds});
  result.bucket = BucketOf(blocks, length);

  session.bulkFile = name;  // an unsaved capture stays unsaved (and saveable)
  session.overview = overview->width > 0 ? std::move(overview) : nullptr;
  session.header = header;
  session.blocks = blocks;
  session.bucket = result.bucket;
  return result;
}

BulkSaveResult SaveBulkClick(BulkSession& session) {
  const std::string name = prompts().saveFile(BulkSaveDialog());
  if (name.empty()) return {};
  return SaveBulkFile(session, name);
}

BulkLoadResult LoadBulkClick(BulkSession& session) {
  return LoadBulkFile(session, prompts().openFile(BulkOpenDialog()));
}

}  // namespace zerin
