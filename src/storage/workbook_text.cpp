#include "storage/workbook_text.h"

#include <cstdint>

namespace zerin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from `text` at `pos` and advances `pos`.
char32_t DecodeOne(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
    least = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  size_t i = pos + 1;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
      pos = i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = DecodeOne(text, pos);
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

size_t Utf16Length(std::string_view text) {
  size_t n = 0;
  size_t pos = 0;
  while (pos < text.size()) n += DecodeOne(text, pos) >= 0x10000 ? 2 : 1;
  return n;
}

std::string ColumnName(int col) {
  std::string letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters += static_cast<char>('A' + (c - 1) % 26);
  return {letters.rbegin(), letters.rend()};
}

std::string CellName(int col, int row) {
  if (col < 0 || row < 0) {
    std::string pair = "(";
    pair += std::to_string(col);
    pair += ", ";
    pair += std::to_string(row);
    pair += ")";
    return pair;
  }
  return ColumnName(col) + std::to_string(row + 1);
}

}  // namespace zerin
