#include "bulk/bulk_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bulk/bulk_job.h"
#include "bulk/general_float.h"
#include "bulk/resampler.h"
#include "bulk/sample_power.h"
#include "rack/references.h"
#include "seams/prompts.h"
#include "storage/csv_layout.h"
#include "storage/file_io.h"

namespace zerin {

namespace {

constexpr size_t kFlushBytes = size_t{1} << 20;

// Lines of the export appended to the data file through one buffer; CR LF after each line, as
// the record writer ends them.
class CsvAppender {
 public:
  explicit CsvAppender(std::string name) : name_(std::move(name)) {
    fd_ = io::Open(name_, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd_ < 0) fail(errno);
    buffer_.reserve(kFlushBytes + 4096);
  }
  ~CsvAppender() { close(); }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::string& line() { return buffer_; }
  void endLine() {
    buffer_ += "\r\n";
    if (buffer_.size() >= kFlushBytes) flush();
  }
  void addFields(const TStringList& fields, char separator) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) buffer_.push_back(separator);
      buffer_ += fields[i];
    }
    endLine();
  }
  // A write that fails part way is cut back off the file: it ends with whole lines.
  void flush() {
    if (fd_ >= 0 && ok() && !buffer_.empty()) {
      const off_t before = ::lseek(fd_, 0, SEEK_END);
      if (const int error = io::WriteAll(fd_, buffer_.data(), buffer_.size()); error != 0) {
        if (before >= 0 && ::ftruncate(fd_, before) != 0) {
          // The write's own error is the one told.
        }
        fail(error);
      }
    }
    buffer_.clear();
  }
  bool close() {
    flush();
    if (fd_ >= 0 && io::Close(fd_) != 0) fail(errno);
    fd_ = -1;
    return ok();
  }

 private:
  void fail(int code) {
    if (ok()) error_ = "Cannot write the file " + name_ + ": " + std::strerror(code ? code : EIO);
  }
  std::string name_;
  int fd_ = -1;
  std::string buffer_;
  std::string error_;
};

// The channels an export writes, with their references, and the meter's wavelength as text.
struct ExportColumns {
  std::vector<int> channels;
  std::array<double, 24> references{};
  std::string waveText;
};

ExportColumns exportColumns(const BulkExportRequest& request, const DeviceRack& rack,
                            const TUSBOPM& meter) {
  ExportColumns cols;
  for (int c = 0; c < kMaxChannels; ++c)
    if (request.ticked[c]) cols.channels.push_back(c);
  const int waveLength = meter.waveTable[meter.chBuffer[0].waveIndex & 7];
  cols.waveText = std::to_string(waveLength);
  for (int c : cols.channels) cols.references[c] = ReferenceOf(rack, c).reference;
  return cols;
}

// The three title lines: the comment and the first exported record's stamp, the references, and
// the column names.
void writeTitleLines(CsvAppender& out, const BulkExportRequest& request, const uint8_t* rec,
                     const ExportColumns& cols, char sep, const std::string& dp) {
  TStringList line1;
  if (!request.comment.empty()) line1.push_back(request.comment);
  line1.push_back(ReadStamp(rec).text());
  out.addFields(line1, sep);
  TStringList line2{"Reference", cols.waveText};
  TStringList line3{"Time", "Wavelength"};
  for (int c : cols.channels) {
    line2.push_back(fixedText(cols.references[c], 4, 8, dp));
    line3.push_back("CH" + std::to_string(c + 1));
  }
  out.addFields(line2, sep);
  out.addFields(line3, sep);
}

// The rows of an export: every scan of the window, or every resampler output at a reduced rate
// (U != D). A row holds the scan's time, the wavelength and each channel's value (at a reduced
// rate only the channels whose resampler gave one).
class ExportRows {
 public:
  ExportRows(TUSBOPM& meter, const ExportColumns& cols, std::array<double, 24>& lastAbs,
             bool relative, int U, int D, double T, char sep, const std::string& dp)
      : meter_(meter),
        cols_(cols),
        lastAbs_(lastAbs),
        relative_(relative),
        U_(U),
        D_(D),
        everyScan_(U == D),
        T_(T),
        sep_(sep),
        dp_(dp) {}

  // The rows of the scans of one record.
  void addRecord(const uint8_t* rec, CsvAppender& out, BulkExportResult& result) {
    for (int s = 0; s < kScansPerBlock; ++s) {
      if (takeScan(rec + kBulkScanBytes * s)) writeRow(out, result);
      ++r_;
    }
  }

 private:
  // Each channel's value of one scan (an invalid one repeats the channel's last); whether they
  // make a row.
  bool takeScan(const uint8_t* scan) {
    bool any = everyScan_;
    for (size_t k = 0; k < cols_.channels.size(); ++k) {
      const int c = cols_.channels[k];
      double v = SamplePower(meter_, c, scan + kBulkSampleBytes * c);
      if (relative_) v -= cols_.references[c];
      if (std::isnan(v)) v = lastAbs_[c];
      lastAbs_[c] = v;
      if (everyScan_) {
        values_[k] = v;
      } else {
        produced_[k] = resamplers_[c].take(v, U_, D_, values_[k]);
        any = any || produced_[k];
      }
    }
    return any;
  }

  void writeRow(CsvAppender& out, BulkExportResult& result) {
    std::string& line = out.line();
    AppendFixed(line, static_cast<double>(r_) * T_, 3, dp_);
    line.push_back(sep_);
    line += cols_.waveText;
    for (size_t k = 0; k < cols_.channels.size(); ++k) {
      if (!everyScan_ && !produced_[k]) continue;
      line.push_back(sep_);
      AppendGeneralFloat(line, values_[k], dp_);
      ++result.values;
    }
    out.endLine();
    ++result.rows;
  }

  TUSBOPM& meter_;
  const ExportColumns& cols_;
  std::array<double, 24>& lastAbs_;
  const bool relative_;
  const int U_;
  const int D_;
  const bool everyScan_;
  const double T_;  // seconds per scan
  const char sep_;
  const std::string& dp_;
  std::array<Resampler, 24> resamplers_{};
  std::array<double, 24> values_{};  // by column
  std::array<bool, 24> produced_{};  // by column: its resampler gave a value
  long long r_ = 0;                  // scans of the window so far
};

// One export's way through the bulk file: the record reached and its stamp, and the window in
// the stamps' seconds. A record that cannot be read ends it with the result's error set.
class ExportPass {
 public:
  ExportPass(const BulkSession& session, BulkFileReader& file, BulkJob& job,
             BulkExportResult& result)
      : session_(session), file_(file), job_(job), result_(result) {}

  // The first record, then past the records before the window (only their stamps are read);
  // false (the error shown) when a record cannot be read.
  bool findWindow(const BulkWindow& w) {
    rec_ = file_.record(index_);
    if (!rec_) return readFailed(true);
    t0_ = ReadStamp(rec_).seconds();
    S_ = t0_ + 60 * w.startMinutes();
    E_ = t0_ + 60 * w.endMinutes();
    cur_ = t0_;
    while (cur_ < S_ && !session_.canceljob && index_ + 1 < file_.records()) {
      rec_ = file_.record(++index_);
      if (!rec_) return readFailed(true);
      cur_ = ReadStamp(rec_).seconds();
      job_.step(index_, cur_ - t0_, S_ - t0_);
    }
    return true;
  }

  // The record reached (the window's first once found).
  const uint8_t* record() const { return rec_; }

  // The rows of the records from the window's first to the one whose stamp reaches its end.
  void writeRows(ExportRows& rows, CsvAppender& out) {
    const size_t first = index_;
    while (out.ok() && rec_ && cur_ >= S_ && cur_ < E_ && !session_.canceljob) {
      rows.addRecord(rec_, out, result_);
      if (index_ + 1 >= file_.records()) break;
      rec_ = file_.record(++index_);
      if (!rec_) {
        readFailed(false);
        break;
      }
      cur_ = ReadStamp(rec_).seconds();
      job_.step(index_ - first, cur_ - S_, E_ - S_);
    }
  }

 private:
  bool readFailed(bool show) {
    result_.error = BulkReadErrorText(session_.bulkFile, file_.lastError());
    if (show) prompts().message(MsgKind::Error, MsgButtons::Ok, result_.error);
    return false;
  }

  const BulkSession& session_;
  BulkFileReader& file_;
  BulkJob& job_;
  BulkExportResult& result_;
  size_t index_ = 1;
  const uint8_t* rec_ = nullptr;
  double t0_ = 0;
  double cur_ = 0;
  double S_ = 0;
  double E_ = 0;
};

}  // namespace

// The data file as a run start prepares it: continued, or restarted with its title line.
bool BulkExport::startDataFile(const BulkExportRequest& request, BulkExportResult& result) {
  if (request.append) {
    csvFile_.fname = request.fileName;
  } else if (!RestartCsvFile(csvFile_, request.fileName)) {
    result.error = "File access error, file: " + request.fileName;
    return false;
  }
  return true;
}

BulkExportResult BulkExport::WriteToFile(const BulkExportRequest& request) {
  BulkExportResult result;
  BulkJob job(session_, hooks);
  if (!job.ok()) return result;
  result.ran = true;

  if (!request.csvSelected) {
    prompts().message(MsgKind::Warning, MsgButtons::Ok, kSelectFilePathText);
    if (hooks) hooks->showDataFileSheet();
    result.error = kSelectFilePathText;
    return result;
  }
  // The bulk file first: a data file is not restarted for an export that cannot run.
  BulkFileReader file;
  if (!job.openFile(file, result.error)) return result;
  TUSBOPM* meter = rack_.meter(0);
  if (!meter) {
    result.error = "No meter is open";
    prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
    return result;
  }
  if (!startDataFile(request, result)) return result;
  history_.sampleCount = 0;

  ExportPass pass(session_, file, job, result);
  if (!pass.findWindow(request.window)) return result;

  const char sep = csvFile_.sepChar;
  const std::string& dp = csvFile_.regional.decimalPoint;
  const ExportColumns cols = exportColumns(request, rack_, *meter);
  CsvAppender out(csvFile_.fname);
  if (out.ok()) writeTitleLines(out, request, pass.record(), cols, sep, dp);

  const double T = 3 / (50 * session_.bucket);
  ExportRows rows(*meter, cols, history_.lastAbsPower, request.relative, session_.upsamp,
                  session_.downsamp, T, sep, dp);
  pass.writeRows(rows, out);
  result.cancelled = session_.canceljob;
  if (!out.close() && result.error.empty()) result.error = out.error();
  result.written = result.error.empty();
  if (!result.error.empty()) prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
  return result;
}

}  // namespace zerin
