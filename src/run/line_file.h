// A file of text lines a run appends to (its transient events, its intervals' extremes): opened
// for appending, each line written and flushed at once through the one way to the disk. A
// failure is told once (the file and the reason) until a line is written again, so that a full
// disk never loses lines in silence.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace zerin {

class LineFile {
 public:
  LineFile() = default;
  ~LineFile() { Close(); }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Opens `path` for appending; `titles` is written first when the file is empty. False, with
  // `error`, when it cannot be opened.
  bool Open(const std::string& path, const std::string& titles, std::string& error);
  void Append(const std::string& line);
  void Close();
  bool isOpen() const { return file_ != nullptr; }
  // The file opened last ("" when none was).
  const std::string& path() const { return path_; }
  // Whether any line could not be written since it was opened.
  bool anyFailed() const { return anyFailed_; }

  std::function<void(const std::string&)> onError;

 private:
  void Wrote(bool ok);
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failing_ = false;
  bool anyFailed_ = false;
};

}  // namespace zerin
