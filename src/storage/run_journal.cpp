#include "storage/run_journal.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "seams/clock.h"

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

bool RunJournal::Open(const std::string& path, const std::string& programVersion,
                      std::string& error, bool fresh) {
  Close();
  file_ = std::fopen(path.c_str(), fresh ? "we" : "ae");
  if (!file_) {
    error = "Cannot open the run journal \"" + path + "\": " + std::strerror(errno) + ".";
    return false;
  }
  path_ = path;
  line("journal", Field("program", JsonString("zerin")) +
                      Field("version", JsonString(programVersion)) +
                      Field("host", JsonString(HostName())));
  return true;
}

void RunJournal::Close() {
  if (!file_) return;
  closeStandIns(currentSample_);
  std::fclose(file_);
  file_ = nullptr;
}

void RunJournal::line(const std::string& event, const std::string& fields) {
  if (!file_) return;
  std::string text = "{\"time\":" + JsonString(IsoTime(clock().localNow())) +
                     Field("event", JsonString(event)) + fields + "}\n";
  // One write per line, flushed at once: a crash leaves whole lines and at most one cut line.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    lastError_ = "Cannot write the run journal \"" + path_ + "\": " + std::strerror(errno) + ".";
    std::clearerr(file_);
  } else {
    lastError_.clear();
  }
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
