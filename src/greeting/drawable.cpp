/*
 * Answers which characters each face accepts, and puts such an answer into words. Three predicates
 * pass the question on to the pictures' code, and the letter sheet uses a plain range.
 * alphabet_in_words knows no face: it only calls the predicate it is given, so its words follow
 * when an alphabet changes.
 */
#include "greeting/drawable.hpp"

#include <vector>

#include "art/greeting_pictures.hpp"

namespace zed {

// The pictures' own answer: what is accepted is what their alphabets hold.
bool logo_draws(char c) { return logo_can_draw(c); }
bool display_face_draws(char c) { return display_face_can_draw(c); }
bool cake_draws(char c) { return cake_can_draw(c); }
bool letter_sheet_takes(char c) { return c >= 0x20 && c <= 0x7E; }

std::string alphabet_in_words(bool (*draws)(char)) {
  const auto all = [draws](char from, char to) {
    for (char c = from; c <= to; ++c) {
      if (!draws(c)) return false;
    }
    return true;
  };
  std::vector<std::string> parts;
  // A range is named only when complete. If one capital were missing, the others would be listed
  // singly below.
  const bool upper = all('A', 'Z'), lower = all('a', 'z'), digits = all('0', '9');
  if (upper) parts.emplace_back("A..Z");
  if (lower) parts.emplace_back("a..z");
  if (digits) parts.emplace_back("0..9");
  if (draws(' ')) parts.emplace_back("spaces");
  // The punctuation, the commonest first.
  std::string order = ".,-'!?:/;";
  // Appends the remaining printable characters in ASCII order, each once; the space was dealt with
  // above.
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
    // Three parts join as "A..Z, spaces and . ,", and two with just " and ".
    words += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return words;
}

}  // namespace zed
