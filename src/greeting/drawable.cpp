#include "greeting/drawable.hpp"

#include <string_view>
#include <vector>

namespace zed {
namespace {

bool in(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool logo_draws(char c) { return lower(c) || in(" -'", c); }
bool display_face_draws(char c) { return upper(c) || digit(c) || in(" .,'!?-:/", c); }
bool cake_draws(char c) { return upper(c) || lower(c) || in(" -'", c); }
bool letter_sheet_takes(char c) { return c >= 0x20 && c <= 0x7E; }

std::string alphabet_in_words(bool (*draws)(char)) {
  const auto all = [draws](char from, char to) {
    for (char c = from; c <= to; ++c) {
      if (!draws(c)) return false;
    }
    return true;
  };
  std::vector<std::string> parts;
  const bool upper = all('A', 'Z'), lower = all('a', 'z'), digits = all('0', '9');
  if (upper) parts.emplace_back("A..Z");
  if (lower) parts.emplace_back("a..z");
  if (digits) parts.emplace_back("0..9");
  if (draws(' ')) parts.emplace_back("spaces");
  // The punctuation, the commonest first.
  std::string order = ".,-'!?:/;";
  for (char c = 0x21; c < 0x7F; ++c) {
    if (order.find(c) == std::string::npos) order += c;
  }
  std::string others;
  for (const char c : order) {
    const bool counted = (upper && c >= 'A' && c <= 'Z') || (lower && c >= 'a' && c <= 'z') || (digits && c >= '0' && c <= '9');
    if (!counted && draws(c)) others += (others.empty() ? "" : " ") + std::string(1, c);
  }
  if (!others.empty()) parts.push_back(others);
  std::string words;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    words += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return words;
}

}  // namespace zed
