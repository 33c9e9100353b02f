// TFiles: line-oriented text files whose lines are records, fields joined by one separator
// character. It knows nothing of measurements; its callers own the layouts.
//
// Every writing operation opens the file named by `fname`, writes and closes it again, so the
// file is complete on disk after each record. Only OpenReadFile leaves a file open, for the
// reading operations that follow, until CloseTheFile. Text is UTF-8; every line ends with CR LF.
// No quoting: a field that holds the separator falls apart into two fields when read back.
//
// Failures: OpenFile and OpenReadFile (missing file) report through their own messages; every
// other failure to open, write or close a file is raised as FileError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_error.h"
#include "storage/regional.h"

namespace zerin {

using TStringList = std::vector<std::string>;

class TFiles {
 public:
  // Create: separator tab, no current file; dates and numbers in the user's regional formats.
  TFiles();
  ~TFiles();
  TFiles(const TFiles&) = delete;
  TFiles& operator=(const TFiles&) = delete;

  char sepChar = '\t';
  // The current file. The owner may assign it to make a name current without touching the file.
  std::string fname;
  // Tick count (ms) taken by StartTimeStamp.
  uint32_t timeStamp = 0;
  RegionalFormats regional;

  // Creates or empties `filename` and writes its first line: `title`, or when that is empty
  // "glassMill <filename>,,<date>,<time>" (with sepChar). On failure shows "File access error,
  // file: %s" and returns false. `filename` becomes current in both cases.
  bool OpenFile(const std::string& filename, const std::string& title);
  // Opens an existing file for reading and, with `hasHeader`, reads its first line into `title`.
  // A missing file shows "TFiles: File %s does not exist!" and changes nothing.
  void OpenReadFile(const std::string& filename, bool hasHeader, std::string& title);
  // Closes the file opened for reading; raises when none is open.
  void CloseTheFile();

  void WriteString(const std::string& str);
  // Joins the fields with sepChar. An empty list writes an empty line (read back as 0 fields).
  void WriteRecord(const TStringList& rec);
  // Next line of the file open for reading, without its line end; empty at the end.
  std::string ReadString();
  // Next line cut at every sepChar (empty pieces are fields too); 0 for an empty line or the end.
  int ReadRecord(TStringList& rec);
  // Writes every line of `header`, creating the file when it does not exist.
  void WriteHeader(const TStringList& header);
  void WriteInteger(int value);
  void WriteBoolean(bool state);
  // Fixed notation with two decimals and the user's decimal separator.
  void WriteFloat(float value);
  // `filename` followed by 1, 2, 3, ... (after any extension): the first that does not exist.
  std::string FindNextFilename(const std::string& filename) const;
  void StartTimeStamp();
  // Puts date, time and milliseconds since StartTimeStamp in front of `data` (the caller's list
  // keeps them) and appends the fields joined by tabs, whatever sepChar is. Nothing without fname.
  void TimestampAndWriteDataPoint(TStringList& data);

 private:
  // Appends `bytes` to `name`; `create` makes a missing file, otherwise a missing file is an error.
  void appendBytes(const std::string& name, std::string_view bytes, bool create);
  void appendLine(std::string line);
  void dropReadHandle();
  std::string joined(const TStringList& fields, char separator) const;

  std::FILE* flog = nullptr;  // the file open for reading
};

}  // namespace zerin
