#include "bulk/bulk_export.h"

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

namespace zerin {

namespace {

constexpr size_t kFlushBytes = size_t{1} << 20;

// Lines of the export appended to the data file through one buffer; CR LF after each line, as
// the record writer ends them.
class CsvAppender {
 public:
  explicit CsvAppender(std::string name) : name_(std::move(name)) {
    file_ = std::fopen(name_.c_str(), "ab");
    if (!file_) fail();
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
  void flush() {
    if (file_ && ok() && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      fail();
    buffer_.clear();
  }
  bool close() {
    flush();
    if (file_ && std::fclose(file_) != 0) fail();
    file_ = nullptr;
    return ok();
  }

 private:
  void fail() {
    if (ok()) error_ = "Cannot write the file " + name_ + ": " + std::strerror(errno ? errno : EIO);
  }
  std::string name_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::string error_;
};

}  // namespace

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
  // The data file as a run start prepares it: continued, or restarted with its title line.
  if (request.append) {
    csvFile_.fname = request.fileName;
  } else if (!RestartCsvFile(csvFile_, request.fileName)) {
    result.error = "File access error, file: " + request.fileName;
    return result;
  }
  history_.sampleCount = 0;

  size_t index = 1;
  const uint8_t* rec = file.record(index);
  if (!rec) {
    result.error = BulkReadErrorText(session_.bulkFile, file.lastError());
    prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
    return result;
  }
  const BulkWindow& w = request.window;
  const double t0 = ReadStamp(rec).seconds();
  const double S = t0 + 60 * w.startMinutes();
  const double E = t0 + 60 * w.endMinutes();
  const double T = 3 / (50 * session_.bucket);
  double cur = t0;
  while (cur < S && !session_.canceljob && index + 1 < file.records()) {
    rec = file.record(++index);
    if (!rec) {
      result.error = BulkReadErrorText(session_.bulkFile, file.lastError());
      prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
      return result;
    }
    cur = ReadStamp(rec).seconds();
    job.step(index, cur - t0, S - t0);
  }

  const char sep = csvFile_.sepChar;
  const std::string& dp = csvFile_.regional.decimalPoint;
  std::vector<int> channels;
  for (int c = 0; c < kMaxChannels; ++c)
    if (request.ticked[c]) channels.push_back(c);
  const int waveLength = meter->waveTable[meter->chBuffer[0].waveIndex & 7];
  const std::string waveText = std::to_string(waveLength);
  std::array<double, 24> references{};
  for (int c : channels) references[c] = ReferenceOf(rack_, c).reference;

  CsvAppender out(csvFile_.fname);
  if (out.ok()) {
    TStringList line1;
    if (!request.comment.empty()) line1.push_back(request.comment);
    line1.push_back(ReadStamp(rec).text());
    out.addFields(line1, sep);
    TStringList line2{"Reference", waveText};
    TStringList line3{"Time", "Wavelength"};
    for (int c : channels) {
      line2.push_back(fixedText(references[c], 4, 8, dp));
      line3.push_back("CH" + std::to_string(c + 1));
    }
    out.addFields(line2, sep);
    out.addFields(line3, sep);
  }

  // Rows: every scan of the window, or every resampler output at a reduced rate.
  const int U = session_.upsamp;
  const int D = session_.downsamp;
  const bool everyScan = U == D;
  std::array<Resampler, 24> resamplers{};
  std::vector<double> values(channels.size());
  std::vector<char> produced(channels.size());
  auto& lastAbs = history_.lastAbsPower;
  long long r = 0;
  const size_t first = index;
  while (out.ok() && rec && cur >= S && cur < E && !session_.canceljob) {
    for (int s = 0; s < kScansPerBlock; ++s) {
      const uint8_t* scan = rec + kBulkScanBytes * s;
      bool any = everyScan;
      for (size_t k = 0; k < channels.size(); ++k) {
        const int c = channels[k];
        double v = SamplePower(*meter, c, scan + kBulkSampleBytes * c);
        if (request.relative) v -= references[c];
        if (std::isnan(v)) v = lastAbs[c];
        lastAbs[c] = v;
        if (everyScan) {
          values[k] = v;
        } else {
          produced[k] = resamplers[c].take(v, U, D, values[k]);
          any = any || produced[k];
        }
      }
      if (any) {
        std::string& line = out.line();
        AppendFixed(line, static_cast<double>(r) * T, 3, dp);
        line.push_back(sep);
        line += waveText;
        for (size_t k = 0; k < channels.size(); ++k) {
          if (!everyScan && !produced[k]) continue;
          line.push_back(sep);
          AppendGeneralFloat(line, values[k], dp);
          ++result.values;
        }
        out.endLine();
        ++result.rows;
      }
      ++r;
    }
    if (index + 1 >= file.records()) break;
    rec = file.record(++index);
    if (!rec) {
      result.error = BulkReadErrorText(session_.bulkFile, file.lastError());
      break;
    }
    cur = ReadStamp(rec).seconds();
    job.step(index - first, cur - S, E - S);
  }
  result.cancelled = session_.canceljob;
  if (!out.close() && result.error.empty()) result.error = out.error();
  result.written = result.error.empty();
  if (!result.error.empty()) prompts().message(MsgKind::Error, MsgButtons::Ok, result.error);
  return result;
}

}  // namespace zerin
