#include "storage/biff8_sst.h"

#include <algorithm>

namespace zerin {

namespace {

constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kExtSst = 0x00FF;

bool FitsLatin1(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Writes records of at most kBiffMaxRecordData bytes, starting CONTINUE records on demand.
class RecordStream {
 public:
  explicit RecordStream(BiffBytes& out) : out_(out) {}

  void open(uint16_t type) {
    record_ = out_.beginRecord(type);
    used_ = 0;
    freshAt_ = 0;
  }
  void close() { out_.endRecord(record_); }
  void next() {
    close();
    open(kContinue);
  }
  size_t room() const { return kBiffMaxRecordData - used_; }
  size_t used() const { return used_; }
  // True while the current record holds no string data yet.
  bool fresh() const { return used_ == freshAt_; }
  void markFresh() { freshAt_ = used_; }
  size_t streamPos() const { return out_.size(); }

  void u8(uint8_t v) {
    out_.u8(v);
    used_ += 1;
  }
  void u16(uint16_t v) {
    out_.u16(v);
    used_ += 2;
  }
  void u32(uint32_t v) {
    out_.u32(v);
    used_ += 4;
  }

 private:
  BiffBytes& out_;
  size_t record_ = 0;
  size_t used_ = 0;
  size_t freshAt_ = 0;
};

void PutChars(RecordStream& rs, const std::u16string& s, size_t from, size_t count, bool latin1) {
  for (size_t i = from; i < from + count; ++i) {
    if (latin1)
      rs.u8(static_cast<uint8_t>(s[i]));
    else
      rs.u16(static_cast<uint16_t>(s[i]));
  }
}

}  // namespace

void AppendSharedStrings(BiffBytes& out, const std::vector<std::u16string>& strings,
                         uint32_t references) {
  if (strings.empty()) return;
  // EXTSST: one entry per bucket of strings, at most 128 buckets.
  const size_t bucket = std::max<size_t>(8, (strings.size() + 127) / 128);
  struct Bucket {
    uint32_t streamPos;
    uint16_t recordOffset;
  };
  std::vector<Bucket> buckets;

  RecordStream rs(out);
  rs.open(kSst);
  rs.u32(references);
  rs.u32(static_cast<uint32_t>(strings.size()));
  rs.markFresh();

  for (size_t i = 0; i < strings.size(); ++i) {
    const std::u16string& s = strings[i];
    const bool latin1 = FitsLatin1(s);
    const size_t unit = latin1 ? 1 : 2;
    const size_t need = 3 + s.size() * unit;
    // Start a fresh record unless the string fits here, or the record holds no string data yet
    // (a string longer than a record then spans two).
    if (need > rs.room() && (!rs.fresh() || rs.room() < 3 + unit)) rs.next();
    if (i % bucket == 0)
      buckets.push_back(
          {static_cast<uint32_t>(rs.streamPos()), static_cast<uint16_t>(4 + rs.used())});
    rs.u16(static_cast<uint16_t>(s.size()));
    rs.u8(latin1 ? 0x00 : 0x01);
    size_t done = 0;
    while (done < s.size()) {
      size_t take = std::min(s.size() - done, rs.room() / unit);
      // Never split a surrogate pair between records.
      if (take > 0 && done + take < s.size() && !latin1 && IsHighSurrogate(s[done + take - 1]))
        --take;
      PutChars(rs, s, done, take, latin1);
      done += take;
      if (done < s.size()) {
        rs.next();
        rs.u8(latin1 ? 0x00 : 0x01);  // a continued string repeats its option flags
      }
    }
  }
  rs.close();

  const size_t ext = out.beginRecord(kExtSst);
  out.u16(static_cast<uint16_t>(bucket));
  for (const Bucket& b : buckets) {
    out.u32(b.streamPos);
    out.u16(b.recordOffset);
    out.u16(0);
  }
  out.endRecord(ext);
}

}  // namespace zerin
