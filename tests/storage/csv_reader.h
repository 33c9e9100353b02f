// A plain CSV reader for checking what the writer produced: lines end in CR LF (a bare LF is
// reported as a malformed line), fields are split at the separator, and a field in double quotes
// may hold the separator (RFC 4180), which our writer never produces.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zerin::testing {

using CsvRow = std::vector<std::string>;

struct CsvTable {
  std::vector<CsvRow> rows;
  bool wellFormed = true;  // every line ended in CR LF
};

inline CsvTable readCsv(const std::string& text, char separator) {
  CsvTable table;
  CsvRow row;
  std::string field;
  bool quoted = false, atFieldStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && atFieldStart) {
      quoted = true;
      atFieldStart = false;
    } else if (c == separator) {
      row.push_back(field);
      field.clear();
      atFieldStart = true;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      table.rows.push_back(row);
      row.clear();
      field.clear();
      atFieldStart = true;
      ++i;
    } else {
      if (c == '\n' || c == '\r') table.wellFormed = false;
      field += c;
      atFieldStart = false;
    }
  }
  if (!row.empty() || !field.empty()) {  // text after the last line end
    table.wellFormed = false;
    row.push_back(field);
    table.rows.push_back(row);
  }
  return table;
}

// The same, of a whole file.
inline CsvTable readCsvFile(const std::string& path, char separator = ',') {
  std::ifstream in(path, std::ios::binary);
  return readCsv(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                 separator);
}

}  // namespace zerin::testing
