#include "storage/data_file_name.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>

#include "storage/run_journal.h"

namespace zerin {

namespace {

// The date and time fields: their letter, width and place in a LocalDateTime.
struct DateField {
  char letter;
  int width;
  int LocalDateTime::*value;
};
constexpr DateField kDateFields[] = {
    {'Y', 4, &LocalDateTime::year},   {'m', 2, &LocalDateTime::month},
    {'d', 2, &LocalDateTime::day},    {'H', 2, &LocalDateTime::hour},
    {'M', 2, &LocalDateTime::minute}, {'S', 2, &LocalDateTime::second},
};

// The value of field `c` at `at`; empty for a letter that is no field.
std::string FieldText(char c, const LocalDateTime& at) {
  if (c == '%') return "%";
  for (const DateField& f : kDateFields) {
    if (f.letter != c) continue;
    char text[16] = {};
    std::snprintf(text, sizeof text, "%0*d", f.width, at.*f.value);
    return text;
  }
  return {};
}

// The longest name the folder of `path` takes for one of its files.
long NameLimit(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  // The nearest folder that exists (a folder still to be made lies on the same file system).
  std::error_code ec;
  while (!std::filesystem::exists(folder, ec) && folder.has_parent_path() &&
         folder.parent_path() != folder)
    folder = folder.parent_path();
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? limit : NAME_MAX;
}

}  // namespace

bool HasDateFields(const std::string& name) {
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] != '%') continue;
    if (name[i + 1] != '%' && !FieldText(name[i + 1], {}).empty()) return true;
    ++i;  // "%%" and what follows it
  }
  return false;
}

bool ExpandDateFields(const std::string& name, const LocalDateTime& at, std::string& out,
                      std::string& error) {
  std::string result;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      result += name[i];
      continue;
    }
    const std::string field = i + 1 < name.size() ? FieldText(name[i + 1], at) : std::string();
    if (field.empty()) {
      error = "the data file name " + name + " holds \"" + name.substr(i, 2) +
              "\", which is no date or time field (the fields are " + kDateFieldsText +
              ", and %% for a percent sign)";
      return false;
    }
    result += field;
    ++i;
  }
  out = result;
  return true;
}

bool DataFileNameFits(const std::string& name, bool continued, std::string& message) {
  const std::filesystem::path path(name);
  const std::string base = path.filename().string();
  const long limit = NameLimit(name);
  const size_t journal = JournalPathFor("").size();
  const size_t extra = journal + (continued ? kContinuationDigits : 0);
  const size_t longest = base.size() + extra;
  const bool pathFits = name.size() + extra < PATH_MAX;
  if (longest <= static_cast<size_t>(limit) && pathFits) return true;
  if (!pathFits) {
    message = "The data file name " + name + " is too long: with its journal (\"" +
              JournalPathFor("") + "\") a path may have at most " +
              std::to_string(PATH_MAX - 1 - static_cast<long>(extra)) + " bytes.";
    return false;
  }
  message = "The data file name " + base + " is too long: its folder takes names of at most " +
            std::to_string(limit) + " bytes, and its journal (\"" + JournalPathFor("") + "\")" +
            (continued ? " and the workbooks a full sheet goes on in (up to " +
                             std::to_string(kContinuationDigits) + " more digits)"
                       : std::string()) +
            " need " + std::to_string(extra) + " more, so the name may have at most " +
            std::to_string(limit - static_cast<long>(extra)) + " bytes (it has " +
            std::to_string(base.size()) + ").";
  return false;
}

}  // namespace zerin
