// Line form of the records (the spool's): fields separated by tabs, the first naming the kind;
// texts with backslash escapes for backslash, tab and line ends; numbers in their shortest
// exact decimal form; number lists joined by commas.
#include "store/store_records.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace zerin {

namespace {

class Writer {
 public:
  void text(const std::string& s) {
    sep();
    for (char c : s) {
      switch (c) {
        case '\\':
          out_ += "\\\\";
          break;
        case '\t':
          out_ += "\\t";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        default:
          out_ += c;
      }
    }
  }
  void integer(int64_t v) {
    sep();
    out_ += std::to_string(v);
  }
  void number(double v) {
    sep();
    appendNumber(v);
  }
  void numbers(const std::vector<double>& v) {
    sep();
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out_ += ',';
      appendNumber(v[i]);
    }
  }
  void integers(const std::vector<int>& v) {
    sep();
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out_ += ',';
      out_ += std::to_string(v[i]);
    }
  }
  void flags(const std::vector<uint8_t>& v) {
    sep();
    for (uint8_t f : v) out_ += f ? '1' : '0';
  }
  std::string take() { return std::move(out_); }

 private:
  void sep() {
    if (!first_) out_ += '\t';
    first_ = false;
  }
  void appendNumber(double v) {
    if (std::isnan(v)) {
      out_ += "nan";
      return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }
  std::string out_;
  bool first_ = true;
};

class Reader {
 public:
  explicit Reader(const std::string& line) {
    size_t start = 0;
    while (true) {
      const size_t tab = line.find('\t', start);
      fields_.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  bool ok() const { return ok_; }
  bool done() const { return ok_ && next_ == fields_.size(); }
  std::string text() {
    const std::string* f = field();
    if (!f) return {};
    std::string s;
    for (size_t i = 0; i < f->size(); ++i) {
      char c = (*f)[i];
      if (c == '\\' && i + 1 < f->size()) {
        const char e = (*f)[++i];
        c = e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
      s += c;
    }
    return s;
  }
  int64_t integer() {
    const std::string* f = field();
    return f ? parseInteger(*f) : 0;
  }
  double number() {
    const std::string* f = field();
    return f ? parseNumber(*f) : 0;
  }
  std::vector<double> numbers() {
    std::vector<double> v;
    forEachItem([&](const std::string& s) { v.push_back(parseNumber(s)); });
    return v;
  }
  std::vector<int> integers() {
    std::vector<int> v;
    forEachItem([&](const std::string& s) { v.push_back(static_cast<int>(parseInteger(s))); });
    return v;
  }
  std::vector<uint8_t> flags() {
    std::vector<uint8_t> v;
    const std::string* f = field();
    if (!f) return v;
    for (char c : *f) {
      if (c != '0' && c != '1') ok_ = false;
      v.push_back(c == '1');
    }
    return v;
  }

 private:
  const std::string* field() {
    if (next_ >= fields_.size()) {
      ok_ = false;
      return nullptr;
    }
    return &fields_[next_++];
  }
  template <class F>
  void forEachItem(F f) {
    const std::string* s = field();
    if (!s || s->empty()) return;
    size_t start = 0;
    while (true) {
      const size_t comma = s->find(',', start);
      f(s->substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  int64_t parseInteger(const std::string& s) {
    int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) ok_ = false;
    return v;
  }
  double parseNumber(const std::string& s) {
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) ok_ = false;
    return v;
  }
  std::vector<std::string> fields_;
  size_t next_ = 0;
  bool ok_ = true;
};

// The last field of every line, so that a line cut short is never taken for a whole one.
constexpr const char* kEnd = ".";

}  // namespace

std::string encodeRecord(const StoreRecord& record) {
  Writer w;
  std::visit(
      [&w](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, StoreRunStart>) {
          w.text("R");
          w.text(r.run);
          w.text(r.station);
          w.text(r.startedAt);
          w.text(r.mode);
          w.integer(r.periodMs);
          w.integer(r.relative);
          w.text(r.comment);
          w.text(r.programVersion);
          w.integers(r.measuredSlots);
          w.integer(static_cast<int64_t>(r.meters.size()));
          for (const StoreMeter& m : r.meters) {
            w.integer(m.slot);
            w.text(m.description);
            w.text(m.serial);
            w.integer(m.product);
            w.text(m.firmware);
            w.integer(m.waveLength);
            w.integer(m.gain);
          }
        } else if constexpr (std::is_same_v<T, StoreReferences>) {
          w.text("F");
          w.text(r.run);
          w.integer(r.seq);
          w.text(r.capturedAt);
          w.numbers(r.values);
        } else if constexpr (std::is_same_v<T, StoreSample>) {
          w.text("S");
          w.text(r.run);
          w.integer(r.number);
          w.text(r.takenAt);
          w.number(r.temperature);
          w.numbers(r.values);
          w.flags(r.standIn);
        } else if constexpr (std::is_same_v<T, StoreEvent>) {
          w.text("E");
          w.text(r.run);
          w.integer(r.seq);
          w.text(r.at);
          w.text(r.kind);
          w.text(r.text);
        } else if constexpr (std::is_same_v<T, StoreRunEnd>) {
          w.text("X");
          w.text(r.run);
          w.text(r.endedAt);
          w.text(r.how);
        } else {
          w.text("B");
          w.text(r.run);
          w.text(r.station);
          w.text(r.startedAt);
          w.number(r.lengthSeconds);
          w.number(r.rate);
          w.integer(r.blocks);
          w.text(r.fidelity);
          w.text(r.fileName);
          w.text(r.programVersion);
        }
      },
      record);
  w.text(kEnd);
  return w.take();
}

bool decodeRecord(const std::string& line, StoreRecord& record) {
  Reader in(line);
  const std::string kind = in.text();
  if (kind == "R") {
    StoreRunStart r;
    r.run = in.text();
    r.station = in.text();
    r.startedAt = in.text();
    r.mode = in.text();
    r.periodMs = in.integer();
    r.relative = in.integer() != 0;
    r.comment = in.text();
    r.programVersion = in.text();
    r.measuredSlots = in.integers();
    const int64_t meters = in.integer();
    for (int64_t i = 0; in.ok() && i < meters && i < 16; ++i) {
      StoreMeter m;
      m.slot = static_cast<int>(in.integer());
      m.description = in.text();
      m.serial = in.text();
      m.product = static_cast<int>(in.integer());
      m.firmware = in.text();
      m.waveLength = static_cast<int>(in.integer());
      m.gain = static_cast<int>(in.integer());
      r.meters.push_back(std::move(m));
    }
    record = std::move(r);
  } else if (kind == "F") {
    StoreReferences r;
    r.run = in.text();
    r.seq = static_cast<int>(in.integer());
    r.capturedAt = in.text();
    r.values = in.numbers();
    record = std::move(r);
  } else if (kind == "S") {
    StoreSample r;
    r.run = in.text();
    r.number = in.integer();
    r.takenAt = in.text();
    r.temperature = in.number();
    r.values = in.numbers();
    r.standIn = in.flags();
    record = std::move(r);
  } else if (kind == "E") {
    StoreEvent r;
    r.run = in.text();
    r.seq = static_cast<int>(in.integer());
    r.at = in.text();
    r.kind = in.text();
    r.text = in.text();
    record = std::move(r);
  } else if (kind == "X") {
    StoreRunEnd r;
    r.run = in.text();
    r.endedAt = in.text();
    r.how = in.text();
    record = std::move(r);
  } else if (kind == "B") {
    StoreBulkRun r;
    r.run = in.text();
    r.station = in.text();
    r.startedAt = in.text();
    r.lengthSeconds = in.number();
    r.rate = in.number();
    r.blocks = in.integer();
    r.fidelity = in.text();
    r.fileName = in.text();
    r.programVersion = in.text();
    record = std::move(r);
  } else {
    return false;
  }
  return in.text() == kEnd && in.done();
}

}  // namespace zerin
