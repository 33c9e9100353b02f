// Texts of the workbook: cells hold UTF-8, Excel 97 strings are UTF-16; cell names for messages.
#pragma once

#include <string>
#include <string_view>

namespace zerin {

// UTF-8 to UTF-16. Malformed sequences (and encoded surrogates) become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Number of UTF-16 code units `text` takes, with the same replacement rule.
size_t Utf16Length(std::string_view text);

// Letters of a column, e.g. 5 -> "F", 256 -> "IW".
std::string ColumnName(int col);

// A1-style name of a cell, e.g. (5, 6) -> "F7". Columns beyond the sheet still get a name.
std::string CellName(int col, int row);

}  // namespace zerin
