// Line form of the records (the spool's): fields separated by tabs, the first naming the kind;
// texts with backslash escapes for backslash, tab and line ends; numbers in their shortest
// exact decimal form; number lists joined by commas.
#include "store/store_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <type_traits>

namespace zerin {

namespace {

// Writes a record's fields, in the order its field list gives them.
class Writer {
 public:
  void operator()(const std::string& s) {
    sep();
    AppendTabEscaped(out_, s);
  }
  void operator()(int64_t v) {
    sep();
    out_ += std::to_string(v);
  }
  void operator()(int v) { (*this)(static_cast<int64_t>(v)); }
  void operator()(bool v) { (*this)(static_cast<int64_t>(v)); }
  void operator()(double v) {
    sep();
    appendNumber(v);
  }
  void operator()(const std::vector<double>& v) {
    sep();
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out_ += ',';
      appendNumber(v[i]);
    }
  }
  void operator()(const std::vector<int>& v) {
    sep();
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out_ += ',';
      out_ += std::to_string(v[i]);
    }
  }
  void operator()(const std::vector<uint8_t>& v) {
    sep();
    for (uint8_t f : v) out_ += f ? '1' : '0';
  }
  // A list of records: its length, then each record's fields (the caller walks the list).
  template <class T>
  void count(const std::vector<T>& v, size_t) {
    (*this)(static_cast<int64_t>(v.size()));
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

// Reads a record's fields back, in the same order; any field that does not parse, or is
// missing, makes the line unreadable (`ok()` false).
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
  void operator()(std::string& s) {
    s.clear();
    const std::string* f = field();
    if (!f) return;
    for (size_t i = 0; i < f->size(); ++i) {
      char c = (*f)[i];
      if (c == '\\' && i + 1 < f->size()) {
        const char e = (*f)[++i];
        c = e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
      s += c;
    }
  }
  void operator()(int64_t& v) {
    const std::string* f = field();
    v = f ? parseInteger(*f) : 0;
  }
  void operator()(int& v) {
    int64_t w = 0;
    (*this)(w);
    v = static_cast<int>(w);
  }
  void operator()(bool& v) {
    int64_t w = 0;
    (*this)(w);
    v = w != 0;
  }
  void operator()(double& v) {
    const std::string* f = field();
    v = f ? parseNumber(*f) : 0;
  }
  void operator()(std::vector<double>& v) {
    v.clear();
    forEachItem([&](const std::string& s) { v.push_back(parseNumber(s)); });
  }
  void operator()(std::vector<int>& v) {
    v.clear();
    forEachItem([&](const std::string& s) { v.push_back(static_cast<int>(parseInteger(s))); });
  }
  void operator()(std::vector<uint8_t>& v) {
    v.clear();
    const std::string* f = field();
    if (!f) return;
    for (char c : *f) {
      if (c != '0' && c != '1') ok_ = false;
      v.push_back(c == '1');
    }
  }
  // A list's length, taken as at most `most` records.
  template <class T>
  void count(std::vector<T>& v, size_t most) {
    int64_t n = 0;
    (*this)(n);
    v.resize(ok_ && n > 0 ? std::min(static_cast<size_t>(n), most) : 0);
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

// Each record's kind letter and field list, walked by the writer and the reader alike.
template <class IO, class R>
void Fields(IO& io, R& r) {
  using T = std::remove_const_t<R>;
  io(r.run);
  if constexpr (std::is_same_v<T, StoreRunStart>) {
    io(r.station);
    io(r.startedAt);
    io(r.mode);
    io(r.periodMs);
    io(r.relative);
    io(r.comment);
    io(r.programVersion);
    io(r.measuredSlots);
    io.count(r.meters, 16);
    for (auto& m : r.meters) {
      io(m.slot);
      io(m.description);
      io(m.serial);
      io(m.product);
      io(m.firmware);
      io(m.waveLength);
      io(m.gain);
    }
  } else if constexpr (std::is_same_v<T, StoreReferences>) {
    io(r.seq);
    io(r.capturedAt);
    io(r.values);
  } else if constexpr (std::is_same_v<T, StoreSample>) {
    io(r.number);
    io(r.takenAt);
    io(r.temperature);
    io(r.values);
    io(r.standIn);
  } else if constexpr (std::is_same_v<T, StoreEvent>) {
    io(r.seq);
    io(r.at);
    io(r.kind);
    io(r.text);
  } else if constexpr (std::is_same_v<T, StoreRunEnd>) {
    io(r.endedAt);
    io(r.how);
  } else {
    static_assert(std::is_same_v<T, StoreBulkRun>);
    io(r.station);
    io(r.startedAt);
    io(r.lengthSeconds);
    io(r.rate);
    io(r.blocks);
    io(r.fidelity);
    io(r.fileName);
    io(r.programVersion);
  }
}

// The kind letters, in the order of the record variant's alternatives.
constexpr const char* kKinds[] = {"R", "F", "S", "E", "X", "B"};
static_assert(std::size(kKinds) == std::variant_size_v<StoreRecord>);

// The last field of every line, so that a line cut short is never taken for a whole one.
const std::string kEnd = ".";

template <size_t I = 0>
bool DecodeKind(const std::string& kind, Reader& in, StoreRecord& record) {
  if constexpr (I == std::variant_size_v<StoreRecord>) {
    return false;
  } else {
    if (kind != kKinds[I]) return DecodeKind<I + 1>(kind, in, record);
    std::variant_alternative_t<I, StoreRecord> r;
    Fields(in, r);
    record = std::move(r);
    return true;
  }
}

}  // namespace

void AppendTabEscaped(std::string& out, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

std::string encodeRecord(const StoreRecord& record) {
  Writer w;
  w(std::string(kKinds[record.index()]));
  std::visit([&w](const auto& r) { Fields(w, r); }, record);
  w(kEnd);
  return w.take();
}

bool decodeRecord(const std::string& line, StoreRecord& record) {
  Reader in(line);
  std::string kind, end;
  in(kind);
  if (!DecodeKind(kind, in, record)) return false;
  in(end);
  return end == kEnd && in.done();
}

}  // namespace zerin
