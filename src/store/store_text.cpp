#include "store/store_text.h"

#include <cstdint>

namespace zerin {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when there is none: no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
size_t sequenceAt(const std::string& s, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b = byte(at);
  size_t n;
  uint32_t least;
  if (b < 0x80) {
    code = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    n = 2, code = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, code = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, code = b & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string ValidUtf8(const std::string& text, int& replaced) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    uint32_t code;
    const size_t n = sequenceAt(text, at, code);
    if (n == 0) {
      out += kReplacement;
      ++replaced;
      ++at;
    } else {
      out.append(text, at, n);
      at += n;
    }
  }
  return out;
}

std::string TextForDatabase(const std::string& text, const std::string& serverEncoding) {
  int replaced = 0;
  std::string valid = ValidUtf8(text, replaced);
  if (serverEncoding.empty() || serverEncoding == "UTF8" || serverEncoding == "SQL_ASCII")
    return valid;
  const uint32_t most = serverEncoding == "LATIN1" ? 0xFF : 0x7F;
  std::string out;
  size_t at = 0;
  while (at < valid.size()) {
    uint32_t code = 0;
    const size_t n = sequenceAt(valid, at, code);
    if (code <= most) {
      out.append(valid, at, n);
    } else {
      out += '?';
    }
    at += n;
  }
  return out;
}

std::string StoreTextNote(int replaced) {
  return std::to_string(replaced) +
         " byte(s) of the run's texts (comment, meters) were not UTF-8 and are stored as U+FFFD";
}

}  // namespace zerin
