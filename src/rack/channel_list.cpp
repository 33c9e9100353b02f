// Channel numbers typed as a list of numbers and ranges, "1-24,49-72", and the ticked entries
// written back the same way.
#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "rack/channel_map.h"

namespace zerin {

namespace {

std::string trimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

std::optional<int> number(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty() || t.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "a" or "a-b" as the 0-based slots first..last; the reason when it is not one.
std::optional<std::pair<int, int>> range(const std::string& item, int total, std::string& error) {
  const size_t dash = item.find('-');
  const auto first = number(item.substr(0, dash));
  const auto last = dash == std::string::npos ? first : number(item.substr(dash + 1));
  if (!first || !last) {
    error = "\"" + trimmed(item) + "\" is not a channel number or a range such as 1-24";
    return std::nullopt;
  }
  if (*first > *last) {
    error = "the range \"" + trimmed(item) + "\" runs backwards";
    return std::nullopt;
  }
  if (*first < 1 || *last > total) {
    error = "channel " + std::to_string(*first < 1 ? *first : *last) +
            " is not on this rack (CH1 to CH" + std::to_string(total) + ")";
    return std::nullopt;
  }
  return std::make_pair(*first - 1, *last - 1);
}

}  // namespace

bool ParseChannelNumbers(const std::string& text, int total, std::vector<bool>& chosen,
                         std::string& error) {
  std::vector<bool> found(static_cast<size_t>(std::max(total, 0)), false);
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    at = comma + 1;
    if (trimmed(item).empty()) continue;  // "1-4," or an empty list
    const auto r = range(item, total, error);
    if (!r) return false;
    for (int g = r->first; g <= r->second; ++g) found[static_cast<size_t>(g)] = true;
  }
  chosen = std::move(found);
  return true;
}

bool ChannelMap::ChooseList(const std::string& text, std::string& error) {
  const int total = static_cast<int>(entries_.size());
  std::vector<bool> chosen;
  if (!ParseChannelNumbers(text, total, chosen, error)) return false;
  for (int g = 0; g < total; ++g) {
    if (entries_[g] != CheckState::Grayed)
      entries_[g] = chosen[g] ? CheckState::Ticked : CheckState::Unticked;
    takeActive(g);
  }
  return true;
}

std::string ChannelMap::tickedList() const {
  std::string list;
  const int total = static_cast<int>(entries_.size());
  for (int g = 0; g < total; ++g) {
    if (entries_[g] != CheckState::Ticked) continue;
    int last = g;
    while (last + 1 < total && entries_[last + 1] == CheckState::Ticked) ++last;
    if (!list.empty()) list += ',';
    list += std::to_string(g + 1);
    if (last > g) list += '-' + std::to_string(last + 1);
    g = last;
  }
  return list;
}

}  // namespace zerin
