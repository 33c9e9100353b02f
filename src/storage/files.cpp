#include "storage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "seams/clock.h"
#include "seams/prompts.h"
#include "storage/file_io.h"

namespace zerin {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Opens `name` with `flags`, writes `bytes` and closes it; returns 0 or the error code of the
// first step that failed. The close runs also when the write failed.
int writeFile(const std::string& name, int flags, std::string_view bytes) {
  const int fd = io::Open(name, flags | O_WRONLY, 0666);
  if (fd < 0) return errno;
  // An append that fails half way (a full disk) is taken back, so that no half record is left
  // for the next record to be glued onto; a file made anew is left empty rather than with half
  // a line.
  const off_t before = (flags & O_APPEND) != 0  ? ::lseek(fd, 0, SEEK_END)
                       : (flags & O_TRUNC) != 0 ? 0
                                                : -1;
  const int writeError = io::WriteAll(fd, bytes.data(), bytes.size());
  if (writeError != 0 && before >= 0 && ::ftruncate(fd, before) != 0) {
    // Nothing more can be done: the write's own error is the one reported.
  }
  const int closeError = io::Close(fd) == 0 ? 0 : errno;
  if (writeError == 0 && closeError != 0 && before >= 0) {
    // A record whose close failed is not known to be on disk: it is taken back too, so that it
    // is written once when it is tried again, never twice.
    if (const int again = ::open(name.c_str(), O_WRONLY | O_CLOEXEC); again >= 0) {
      if (::ftruncate(again, before) != 0) {
        // As above.
      }
      ::close(again);
    }
  }
  return writeError != 0 ? writeError : closeError;
}

// A regular file (or anything that is not a folder) exists under `name`.
bool fileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

TFiles::TFiles() : regional(userRegionalFormats()) {}

TFiles::~TFiles() { dropReadHandle(); }

void TFiles::dropReadHandle() {
  if (flog) std::fclose(flog);
  flog = nullptr;
}

std::string TFiles::joined(const TStringList& fields, char separator) const {
  size_t size = kLineEnd.size();
  for (const auto& f : fields) size += f.size() + 1;
  std::string line;
  line.reserve(size);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += separator;
    line += fields[i];
  }
  return line;
}

void TFiles::appendBytes(const std::string& name, std::string_view bytes, bool create) {
  dropReadHandle();  // every writing operation rebinds the one handle
  const int flags = O_APPEND | (create ? O_CREAT : 0);
  if (const int err = writeFile(name, flags, bytes); err != 0) {
    throw fileErrorFor("Cannot append to file", name, err);
  }
}

void TFiles::appendLine(std::string line) {
  line += kLineEnd;
  appendBytes(fname, line, false);
}

bool TFiles::OpenFile(const std::string& filename, const std::string& title) {
  dropReadHandle();
  fname = filename;
  std::string first = title;
  if (first.empty()) {
    const LocalDateTime now = clock().localNow();
    first = "glassMill " + filename + sepChar + sepChar + dateText(now, regional) + sepChar +
            timeText(now, regional);
  }
  first += kLineEnd;
  // A file whose first line cannot be written is reported like one that cannot be created, so
  // that a full disk is not taken for a fresh file.
  if (writeFile(filename, O_CREAT | O_TRUNC, first) != 0) {
    prompts().message(MsgKind::Warning, MsgButtons::Ok, "File access error, file: " + filename);
    return false;
  }
  return true;
}

void TFiles::OpenReadFile(const std::string& filename, bool hasHeader, std::string& title) {
  if (!fileExists(filename)) {
    prompts().message(MsgKind::Error, MsgButtons::Ok,
                      "TFiles: File " + filename + " does not exist!");
    return;
  }
  dropReadHandle();
  flog = std::fopen(filename.c_str(), "rbe");
  if (!flog) throw fileErrorFor("Cannot open file", filename, errno);
  fname = filename;
  if (hasHeader) title = ReadString();
}

void TFiles::CloseTheFile() {
  if (!flog) throw fileErrorFor("Cannot close file", fname, kFileNotOpen);
  const bool failed = std::fclose(flog) != 0;
  flog = nullptr;
  if (failed) throw fileErrorFor("Cannot close file", fname, errno);
}

void TFiles::WriteString(const std::string& str) { appendLine(str); }

void TFiles::WriteRecord(const TStringList& rec) { appendLine(joined(rec, sepChar)); }

std::string TFiles::ReadString() {
  if (!flog) throw fileErrorFor("Cannot read file", fname, kFileNotOpen);
  std::string line;
  for (;;) {
    const int c = std::getc(flog);
    if (c == EOF || c == '\n') break;
    if (c == '\r') {  // CR LF, or a CR alone, ends the line
      const int next = std::getc(flog);
      if (next != '\n' && next != EOF) std::ungetc(next, flog);
      break;
    }
    line += static_cast<char>(c);
  }
  if (std::ferror(flog)) throw fileErrorFor("Cannot read file", fname, EIO);
  return line;
}

int TFiles::ReadRecord(TStringList& rec) {
  rec.clear();
  const std::string line = ReadString();
  if (line.empty()) return 0;
  size_t start = 0;
  for (;;) {
    const size_t sep = line.find(sepChar, start);
    if (sep == std::string::npos) {
      rec.push_back(line.substr(start));
      break;
    }
    rec.push_back(line.substr(start, sep - start));
    start = sep + 1;
  }
  return static_cast<int>(rec.size());
}

void TFiles::WriteHeader(const TStringList& header) {
  std::string text;
  for (const auto& line : header) {
    text += line;
    text += kLineEnd;
  }
  appendBytes(fname, text, true);
}

void TFiles::WriteInteger(int value) { appendLine(std::to_string(value)); }

void TFiles::WriteBoolean(bool state) { appendLine(state ? "1" : "0"); }

void TFiles::WriteFloat(float value) { appendLine(fixedText(value, 2, 0, regional.decimalPoint)); }

std::string TFiles::FindNextFilename(const std::string& filename) const {
  for (unsigned long n = 1;; ++n) {
    const std::string candidate = filename + std::to_string(n);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) continue;
    if (errno == ENOENT) return candidate;
    // A folder that cannot be searched would make every candidate look taken.
    throw fileErrorFor("Cannot test file", candidate, errno);
  }
}

void TFiles::StartTimeStamp() { timeStamp = clock().tickCount32(); }

void TFiles::TimestampAndWriteDataPoint(TStringList& data) {
  if (fname.empty()) return;
  const LocalDateTime now = clock().localNow();
  const uint32_t elapsed = clock().tickCount32() - timeStamp;
  data.insert(data.begin(),
              {dateText(now, regional), timeText(now, regional), std::to_string(elapsed)});
  appendLine(joined(data, '\t'));
}

}  // namespace zerin
