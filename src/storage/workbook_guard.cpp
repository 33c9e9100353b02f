#include "storage/workbook_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/compound_reader.h"
#include "storage/workbook_text.h"

namespace zerin {

namespace {

// The whole file, read into memory (not mapped: another program shortening the file meanwhile
// would end this one with SIGBUS). False when it cannot be read.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};
bool ReadWholeFile(const std::string& path, FileBytes& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
  bytes.data = std::make_unique_for_overwrite<uint8_t[]>(size);
  while (bytes.size < size) {
    const ssize_t n = ::read(fd, bytes.data.get() + bytes.size, size - bytes.size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shortened meanwhile: check what is there
    bytes.size += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

enum : uint16_t {
  kBof = 0x0809,
  kSst = 0x00FC,
  kContinue = 0x003C,
  kLabel = 0x0204,
  kFormat = 0x041E,
  kBoundSheet = 0x0085,
};

constexpr size_t kMaxRecord = 8224;

// Shortest body of the records FreeXL reads fields from at fixed offsets.
struct MinimumSize {
  uint16_t type;
  uint16_t size;
};
constexpr MinimumSize kMinimumSizes[] = {
    {kBof, 4},         // version, kind
    {0x0042, 2},       // CODEPAGE
    {0x0022, 2},       // DATEMODE
    {0x0200, 12},      // DIMENSIONS (BIFF8: rows 32-bit, columns 16-bit)
    {0x00E0, 4},       // XF: font, format
    {0x0203, 14},      // NUMBER
    {0x027E, 10},      // RK
    {0x00BD, 6},       // MULRK
    {0x0205, 8},       // BOOLERR
    {0x00FD, 10},      // LABELSST
    {kLabel, 9},       // LABEL: row, column, format, length, options
    {kFormat, 5},      // FORMAT: index, length, options
    {kBoundSheet, 8},  // BOUNDSHEET8: position, state, kind, length, options
    {kSst, 8},         // SST: total and unique counts
};

struct Record {
  uint16_t type;
  const uint8_t* data;
  size_t size;
};

// Size of an unformatted string's option byte and the fields it announces.
size_t StringHeader(uint8_t flags) { return 1 + (flags & 0x08 ? 2 : 0) + (flags & 0x04 ? 4 : 0); }
// Bytes of formatting runs and phonetic data after the characters.
size_t StringExtra(const uint8_t* flagsAt) {
  const uint8_t flags = flagsAt[0];
  size_t at = 1, extra = 0;
  if (flags & 0x08) {
    extra += 4 * size_t{Get16(flagsAt + at)};
    at += 2;
  }
  if (flags & 0x04) {
    const uint8_t* p = flagsAt + at;
    extra += p[0] | p[1] << 8 | p[2] << 16 | size_t{p[3]} << 24;
  }
  return extra;
}

// A string in a record at `at` whose character count is `chars`: header and characters must
// lie within the record.
bool StringFits(const Record& r, size_t at, size_t chars) {
  if (at + 1 > r.size) return false;
  const size_t header = StringHeader(r.data[at]);
  if (at + header > r.size) return false;
  const size_t unit = r.data[at] & 0x01 ? 2 : 1;
  return at + header + chars * unit <= r.size;
}

// The shared string table across its SST and CONTINUE records. FreeXL continues a string into
// the next record only once and expects the rest of it there entirely.
class SharedStringCheck {
 public:
  std::string start(const Record& r) {
    if (started_) return "it holds two string tables";
    started_ = true;
    left_ = r.data[4] | r.data[5] << 8 | r.data[6] << 16 | uint32_t{r.data[7]} << 24;
    return walk(r, 8);
  }
  std::string next(const Record& r) {
    size_t at = 0;
    if (pendingChars_ > 0) {
      if (r.size < 1) return "a string of its string table is cut";
      const size_t unit = r.data[0] & 0x01 ? 2 : 1;
      at = 1 + pendingChars_ * unit;
      if (at + pendingExtra_ > r.size) return "a string of its string table is cut";
      at += pendingExtra_;
      pendingChars_ = 0;
      pendingExtra_ = 0;
      --left_;
    }
    return walk(r, at);
  }
  bool pending() const { return pendingChars_ > 0; }

 private:
  std::string walk(const Record& r, size_t at) {
    while (left_ > 0 && at < r.size) {
      if (at + 3 > r.size) return "a string of its string table is cut";
      const size_t chars = Get16(r.data + at);
      const uint8_t* flags = r.data + at + 2;
      const size_t header = StringHeader(*flags);
      if (at + 2 + header > r.size) return "a string of its string table is cut";
      const size_t extra = StringExtra(flags);
      const size_t unit = *flags & 0x01 ? 2 : 1;
      const size_t body = at + 2 + header;
      const size_t fit = (r.size - body) / unit;
      if (chars > fit) {
        pendingChars_ = chars - fit;
        pendingExtra_ = extra;
        if ((r.size - body) % unit != 0) return "a string of its string table is split badly";
        return {};
      }
      at = body + chars * unit;
      if (at + extra > r.size) return "a string of its string table is cut";
      at += extra;
      --left_;
    }
    return {};
  }

  bool started_ = false;
  uint64_t left_ = 0;
  size_t pendingChars_ = 0;
  size_t pendingExtra_ = 0;
};

std::string CheckRecords(std::span<const uint8_t> stream) {
  SharedStringCheck sst;
  bool inSst = false;
  bool first = true;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    const uint16_t type = Get16(stream.data() + at);
    const size_t size = Get16(stream.data() + at + 2);
    if (type == 0 && size == 0) break;  // FreeXL's other end marker
    if (size > kMaxRecord) return "it is damaged (a record is too long)";
    if (at + 4 + size > stream.size()) break;  // FreeXL stops at a cut record
    const Record r{type, stream.data() + at + 4, size};
    at += 4 + size;

    if (first) {
      if (type != kBof || size < 4) return "it is not an Excel 97 workbook";
      if (Get16(r.data) != 0x0600)
        return "it was saved in a format older than Excel 97; save it as an Excel 97 workbook";
      first = false;
    }
    for (const MinimumSize& m : kMinimumSizes)
      if (m.type == type && size < m.size) return "it is damaged (a record is too short)";

    std::string problem;
    if (type == kContinue) {
      if (inSst) problem = sst.next(r);
      if (!problem.empty()) return "it is damaged (" + problem + ")";
      continue;
    }
    if (inSst && sst.pending()) return "it is damaged (a string of its string table is cut)";
    inSst = type == kSst;
    switch (type) {
      case kSst:
        problem = sst.start(r);
        break;
      case kLabel:
        if (!StringFits(r, 8, Get16(r.data + 6))) problem = "a text cell is cut";
        break;
      case kFormat:
        if (!StringFits(r, 4, Get16(r.data + 2))) problem = "a number format is cut";
        break;
      case kBoundSheet:  // FreeXL takes any option byte but 0 for UTF-16 here
        if (8 + size_t{r.data[6]} * (r.data[7] == 0 ? 1 : 2) > size)
          problem = "a sheet name is cut";
        break;
      default:
        break;
    }
    if (!problem.empty()) return "it is damaged (" + problem + ")";
  }
  return {};
}

}  // namespace

std::string CheckBeforeFreeXl(const std::string& path) {
  FileBytes file;
  if (!ReadWholeFile(path, file)) return {};  // FreeXL reports a file it cannot open itself
  FoundStream stream;
  const std::string damage = FindWorkbookStream({file.data.get(), file.size}, stream);
  if (!damage.empty()) return "it is damaged (" + damage + ")";
  if (!stream.compoundFile) return "it is not an Excel 97 workbook";
  if (!stream.found) return {};  // FreeXL reports the missing workbook itself
  return CheckRecords(stream.bytes);
}

namespace {

// Cell records whose content FreeXL does not give back as it stands. The row and the column are
// the first two 16-bit fields of each.
struct NotCarried {
  uint16_t type;
  const char* what;
};
constexpr NotCarried kNotCarried[] = {
    {0x0006, "a formula"},                    // FORMULA
    {0x0205, "a true/false or error value"},  // BOOLERR
    {0x00D6, "rich text"},                    // RSTRING
    {0x001C, "a comment"},                    // NOTE
    {0x01B8, "a link"},                       // HLINK (first row, last row, first column)
};

}  // namespace

std::string CellNotCarried(const std::string& path) {
  FileBytes file;
  if (!ReadWholeFile(path, file)) return {};
  FoundStream stream;
  if (!FindWorkbookStream({file.data.get(), file.size}, stream).empty() || !stream.found) return {};
  const std::span<const uint8_t> bytes = stream.bytes;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const uint16_t type = Get16(bytes.data() + at);
    const size_t size = Get16(bytes.data() + at + 2);
    if (at + 4 + size > bytes.size()) break;
    const uint8_t* body = bytes.data() + at + 4;
    at += 4 + size;
    for (const NotCarried& n : kNotCarried) {
      if (n.type != type || size < 6) continue;
      const int row = Get16(body);
      const int col = Get16(body + (type == 0x01B8 ? 4 : 2));
      return "cell " + CellName(col, row) + " holds " + n.what;
    }
  }
  return {};
}

}  // namespace zerin
