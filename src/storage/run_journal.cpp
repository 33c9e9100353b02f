#include "storage/run_journal.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "seams/clock.h"
#include "storage/file_io.h"

namespace zerin {

namespace {

std::string IsoTime(const LocalDateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.msec);
  return text;
}

std::string Number(double x) {
  if (!std::isfinite(x)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

std::string Field(const char* name, const std::string& jsonValue) {
  return std::string(",\"") + name + "\":" + jsonValue;
}

std::string IntList(const std::set<int>& values) {
  std::string s = "[";
  for (const int v : values) {
    if (s.size() > 1) s += ',';
    s += std::to_string(v);
  }
  return s + "]";
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::string JournalPathFor(const std::string& dataFile) { return dataFile + ".journal"; }

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += ch;  // UTF-8 passes as it stands
        }
    }
  }
  return out + "\"";
}

RunJournal::~RunJournal() { Close(); }

namespace {

// The last byte of the file behind `file` is a line end (or the file is empty).
bool EndsWithLineEnd(std::FILE* file) {
  const int fd = fileno(file);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) return true;
  char last = '\n';
  return ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
}

}  // namespace

bool RunJournal::Open(const std::string& path, const std::string& programVersion,
                      std::string& error, bool fresh) {
  Close();
  file_ = io::FOpen(path, fresh ? "w+e" : "a+e");  // readable too: its last byte is looked at
  if (!file_) {
    error = "Cannot open the run journal \"" + path + "\": " + std::strerror(errno) + ".";
    return false;
  }
  path_ = path;
  told_.clear();
  lostLines_ = 0;
  // A line cut by a crash or a full disk is ended first: the next entry stands on a line of
  // its own, and a reader skips the one cut line.
  cutLine_ = !EndsWithLineEnd(file_);
  opening_ = true;  // a failure here is the caller's to tell
  line("journal", Field("program", JsonString("zerin")) +
                      Field("version", JsonString(programVersion)) +
                      Field("host", JsonString(HostName())));
  opening_ = false;
  if (lastError_.empty()) return true;
  error = lastError_;
  io::FClose(file_);
  file_ = nullptr;
  return false;
}

void RunJournal::Close() {
  if (!file_) return;
  closeStandIns(currentSample_);
  std::FILE* const file = file_;
  file_ = nullptr;
  if (io::FClose(file) != 0) failed(errno);
}

void RunJournal::failed(int code) {
  ++lostLines_;
  lastError_ = "Cannot write the run journal \"" + path_ + "\": " + std::strerror(code) + ".";
  // Whatever part of the line is still buffered is dropped; a part that reached the file is
  // ended before the next line.
  if (file_) {
    __fpurge(file_);
    std::clearerr(file_);
    cutLine_ = !EndsWithLineEnd(file_);
  }
  if (lastError_ != told_) {
    told_ = lastError_;
    if (onError && !opening_) onError(lastError_);
  }
}

void RunJournal::line(const std::string& event, const std::string& fields) {
  if (!file_) return;
  std::string text = "{\"time\":" + JsonString(IsoTime(clock().localNow())) +
                     Field("event", JsonString(event)) + fields + "}\n";
  if (lostLines_ > 0) {
    // Written again after a failure: first how many entries are missing before this one.
    text = "{\"time\":" + JsonString(IsoTime(clock().localNow())) +
           Field("event", JsonString("lost")) + Field("lines", std::to_string(lostLines_)) + "}\n" +
           text;
  }
  if (cutLine_) text.insert(text.begin(), '\n');
  // One write per line, flushed at once: a crash leaves whole lines and at most one cut line.
  errno = 0;
  if (io::FWrite(text.data(), text.size(), file_) != text.size() || io::FFlush(file_) != 0) {
    failed(errno != 0 ? errno : EIO);
    return;
  }
  cutLine_ = false;
  lostLines_ = 0;
  lastError_.clear();
  told_.clear();
}

void RunJournal::runStarted(const JournalRunStart& run) {
  std::string meters = "[";
  for (const JournalMeter& m : run.meters) {
    if (meters.size() > 1) meters += ',';
    meters +=
        "{\"slot\":" + std::to_string(m.slot) + Field("description", JsonString(m.description)) +
        Field("serial", JsonString(m.serial)) + Field("product", std::to_string(m.product)) +
        Field("firmware", JsonString(m.firmware)) +
        Field("wavelength", std::to_string(m.waveLengthNm)) +
        (m.autorange ? Field("gain", JsonString("auto")) : Field("gain", std::to_string(m.gain))) +
        "}";
  }
  meters += "]";
  const std::set<int> ticked(run.tickedSlots.begin(), run.tickedSlots.end());
  line("run start",
       Field("mode", JsonString(run.mode)) + Field("period_ms", std::to_string(run.periodMs)) +
           Field("test_length_ms",
                 run.testLengthMs < 0 ? std::string("null") : std::to_string(run.testLengthMs)) +
           Field("units", JsonString(run.relative ? "dB" : "dBm")) +
           Field("first_sample", std::to_string(run.firstSample)) + Field("meters", meters) +
           Field("slots", IntList(ticked)));
}

void RunJournal::runEnded(int samples, const std::string& how) {
  closeStandIns(currentSample_);
  line("run end", Field("samples", std::to_string(samples)) + Field("how", JsonString(how)));
}

void RunJournal::references(const std::vector<JournalReference>& refs) {
  std::string list = "[";
  for (const JournalReference& r : refs) {
    if (list.size() > 1) list += ',';
    list +=
        "{\"slot\":" + std::to_string(r.slot) + Field("dbm", Number(r.dbm)) +
        Field("wavelength", std::to_string(r.waveLengthNm)) +
        Field("captured", r.capturedAt.empty() ? std::string("null") : JsonString(r.capturedAt)) +
        "}";
  }
  line("references", Field("references", list + "]"));
}

void RunJournal::dataFile(const std::string& what, const std::string& file,
                          const std::string& detail) {
  line("data file", Field("what", JsonString(what)) + Field("file", JsonString(file)) +
                        (detail.empty() ? std::string() : Field("detail", JsonString(detail))));
}

void RunJournal::meterFault(int slot, const std::string& text) {
  line("meter", Field("slot", std::to_string(slot)) + Field("text", JsonString(text)));
}

void RunJournal::storeNote(const std::string& text) {
  line("store", Field("text", JsonString(text)));
}

void RunJournal::standIn(int sample, int slot) {
  currentSample_ = sample;
  seen_.insert(slot);
}

void RunJournal::sampleDone(int sample) {
  std::set<int> begun, ended;
  for (const int s : seen_)
    if (!open_.count(s)) begun.insert(s);
  for (const int s : open_)
    if (!seen_.count(s)) ended.insert(s);
  if (!ended.empty())
    line("stand-ins end",
         Field("last_sample", std::to_string(sample - 1)) + Field("slots", IntList(ended)));
  if (!begun.empty())
    line("stand-ins begin",
         Field("first_sample", std::to_string(sample)) + Field("slots", IntList(begun)));
  open_.swap(seen_);
  seen_.clear();
  currentSample_ = sample;
}

void RunJournal::closeStandIns(int lastSample) {
  if (!open_.empty())
    line("stand-ins end",
         Field("last_sample", std::to_string(lastSample)) + Field("slots", IntList(open_)));
  open_.clear();
  seen_.clear();
}

}  // namespace zerin
