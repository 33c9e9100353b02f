// printf-style formatting into a std::string, for the system's fixed message texts.
#pragma once

#include <cstdio>
#include <string>

namespace zerin {

template <class... Args>
std::string FormatText(const char* pattern, Args... args) {
  const int n = std::snprintf(nullptr, 0, pattern, args...);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, pattern, args...);
  return text;
}

}  // namespace zerin
