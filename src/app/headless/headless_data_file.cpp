#include "app/headless/headless_data_file.h"

#include <filesystem>

namespace zerin {

HeadlessDataFile::HeadlessDataFile(DeviceRack& rack, const ChannelMap& map, std::FILE* out,
                                   std::FILE* err)
    : rack_(rack), map_(map), out_(out), err_(err) {}

// A failure repeated by every sample is printed once, until another one comes.
void HeadlessDataFile::report(const std::string& text) {
  failed_ = true;
  if (text != lastShown_) {
    lastShown_ = text;
    std::fprintf(err_, "zerin: %s\n", text.c_str());
  }
  if (onFailure) onFailure();
}

bool HeadlessDataFile::Open(DataFileKind kind, const std::string& fileName, bool append,
                            const std::string& comment, bool continuous) {
  std::error_code ec;
  const bool exists = std::filesystem::is_regular_file(fileName, ec);
  const bool continued = append && exists;
  const auto note = [&](const std::string& what) {
    if (journal) journal->dataFile(what, fileName, {});
  };
  try {
    if (kind == DataFileKind::Csv) {
      csv_ = std::make_unique<CsvRecordSink>(fileName, rack_, map_);
      csv_->journal = journal;
      if (!continued) csv_->Restart();
      note(continued ? "appended" : exists ? "restarted" : "created");
      if (!continuous) csv_->WriteReferenceRecord();
      if (!continuous || !csv_->HasColumnTitles()) csv_->WriteColumnTitles(comment);
      csv_->onError = [this](const std::string& text) { report(text); };
      return true;
    }
    xls_ = std::make_unique<XlsRecordSink>(rack_, map_);
    xls_->fileName = fileName;
    xls_->journal = journal;
    std::string message;
    if (!xls_->ColumnsFit(message)) {
      std::fprintf(err_, "zerin: %s\n", message.c_str());
      xls_.reset();
      return false;
    }
    if (continued) {
      xls_->Continue(0);
    } else {
      xls_->Init(true);
    }
    note(continued ? "appended" : exists ? "restarted" : "created");
    xls_->BlockStart(comment, 0);
    xls_->onError = [this](const std::string& text) { report(text); };
    xls_->onNewFile = [this](const std::string& name) {
      std::fprintf(out_, "The sheet is full; the run goes on in %s\n", name.c_str());
    };
    return true;
  } catch (const std::exception& e) {
    std::fprintf(err_, "zerin: %s\n", e.what());
    if (journal) journal->dataFile("refused", fileName, e.what());
    csv_.reset();
    xls_.reset();
    return false;
  }
}

RecordSink* HeadlessDataFile::sink() {
  if (csv_) return csv_.get();
  return xls_.get();
}

std::string HeadlessDataFile::fileName() const {
  if (csv_) return csv_->fileName();
  return xls_ ? xls_->fileName : std::string();
}

bool HeadlessDataFile::Close() {
  if (xls_) xls_->Save();
  if (csv_) csv_->Flush();
  if (failed_)
    std::fprintf(err_, "zerin: some records could not be written to %s\n", fileName().c_str());
  return !failed_;
}

}  // namespace zerin
