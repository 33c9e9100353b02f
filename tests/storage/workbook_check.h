// Test support for the workbook: a temporary folder, the independent readers (Python's xlrd and
// LibreOffice) and a cell-by-cell comparison.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "storage/workbook.h"

namespace zerin::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zerin-xls-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

struct CommandResult {
  int status = -1;  // the exit status, -1 when the command did not end normally
  std::string output;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The workbook as Debian's python3-xlrd reads it; nullopt when xlrd is not installed.
// Debian's xlrd is visible only to /usr/bin/python3.
inline std::optional<Workbook> ReadWithXlrd(const std::string& path) {
  const CommandResult r =
      RunCommand("/usr/bin/python3 " + Quote(ZERIN_XLRD_DUMP) + " " + Quote(path) + " 2>&1");
  if (r.status == 77) return std::nullopt;
  EXPECT_EQ(r.status, 0) << "xlrd failed on " << path << ":\n" << r.output;
  Workbook wb;
  std::istringstream lines(r.output);
  std::string name;
  std::getline(lines, name);
  if (r.status != 0) return wb;
  wb.setSheetName(FromHex(name));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    int row, col;
    std::string kind, value;
    f >> row >> col >> kind >> value;
    if (kind == "T")
      wb.setText(col, row, FromHex(value));
    else if (kind == "N")
      wb.setNumber(col, row, std::strtod(value.c_str(), nullptr));
    else
      ADD_FAILURE() << "xlrd read an unexpected cell: " << line;
  }
  return wb;
}

inline constexpr const char* kNoXlrd =
    "python3-xlrd is not installed for /usr/bin/python3: the xlrd check is skipped";

// LibreOffice's command, or empty when it is not installed.
inline std::string Soffice() {
  for (const char* name : {"soffice", "libreoffice"}) {
    if (RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0) return name;
  }
  return {};
}

inline constexpr const char* kNoSoffice =
    "LibreOffice (soffice) is not installed: the LibreOffice check is skipped "
    "(install libreoffice-calc-nogui to run it)";

// Runs LibreOffice headless with its own profile in `folder`; returns its output on failure.
inline CommandResult RunSoffice(const fs::path& folder, const std::string& arguments) {
  const std::string profile = "file://" + (folder / "lo-profile").string();
  return RunCommand(Soffice() + " -env:UserInstallation=" + Quote(profile) +
                    " --headless --norestore " + arguments + " 2>&1");
}

// Same sheet name, same cells, same kinds, same texts and exactly the same numbers.
inline void ExpectSameCells(const Workbook& expected, const Workbook& actual,
                            const std::string& reader) {
  SCOPED_TRACE(reader);
  EXPECT_EQ(actual.sheetName(), expected.sheetName());
  ASSERT_EQ(actual.lastRow(), expected.lastRow());
  ASSERT_EQ(actual.cellCount(), expected.cellCount());
  int mismatches = 0;
  for (int r = 0; r <= expected.lastRow() && mismatches < 5; ++r) {
    const auto want = expected.row(r);
    const auto got = actual.row(r);
    ASSERT_EQ(got.size(), want.size()) << "row " << r;
    for (size_t i = 0; i < want.size(); ++i) {
      const auto a = expected.cell(want[i].col, r);
      const auto b = actual.cell(want[i].col, r);
      if (b == a) continue;
      ++mismatches;
      ADD_FAILURE() << "cell (" << want[i].col << ", " << r << "): expected "
                    << (a->kind == CellKind::Text ? a->text : std::to_string(a->number))
                    << ", read "
                    << (!b ? "nothing"
                           : (b->kind == CellKind::Text ? b->text : std::to_string(b->number)));
    }
  }
}

// A workbook with `mark` in A1 and `rows` rows of `columns` numbers below it.
inline Workbook NumberedRows(int rows, const std::string& mark, int columns) {
  Workbook w;
  w.setText(0, 0, mark);
  for (int r = 1; r <= rows; ++r)
    for (int c = 0; c < columns; ++c) w.setNumber(c, r, r * 0.5 + c);
  return w;
}

// Entries in `dir` (a save must leave no temporary file behind).
inline size_t FilesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

}  // namespace zerin::testing
