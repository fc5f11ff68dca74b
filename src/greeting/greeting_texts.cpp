/*
 * Turns a greeting's texts into the strings and bytes that are shown. fill_in expands the
 * placeholders and reports what is wrong; filled wraps it for checked greetings and drops the
 * message. Most results are then folded to ASCII, while the closing message skips folding and goes
 * to code page 437, which keeps accents it has glyphs for. screen_texts gathers the placed lines
 * and the closing bytes.
 */
#include "greeting/greeting_texts.hpp"

#include <span>

namespace zed {
namespace {

// Digits and blanks are left out, so "{1}" and "{ name}" are plain text, not unknown placeholders.
bool is_word_character(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The placeholder at text[open] ('{'), as the word inside and the index
// after its '}'; an empty word when the brace opens no placeholder.
std::string_view placeholder_at(std::string_view text, std::size_t open, std::size_t& end) {
  std::size_t i = open + 1;
  while (i < text.size() && is_word_character(text[i])) ++i;
  // For "{name}" with open = 0, i stops at 5, end becomes 6 and the word is the 4 characters from
  // index 1. Without a placeholder, end is left untouched.
  if (i == open + 1 || i >= text.size() || text[i] != '}') return {};
  end = i + 1;
  return text.substr(open + 1, i - open - 1);
}

std::u32string decoded(std::string_view utf8) { return decode_utf8(utf8).value_or(std::u32string()); }

std::string folded(std::u32string_view text, LetterCase letter_case) { return fold_text(text, letter_case).text; }

// The text filled in, for a greeting already checked.
std::u32string filled(std::string_view text, const Greeting& g) {
  // A failure turns into an empty text here and its message is lost, so errors have to be found by
  // calling fill_in itself.
  Result<std::u32string> r = fill_in(text, g);
  return r ? std::move(r.value()) : std::u32string();
}

PlacedLine placed(const TextLine& line, std::uint16_t row, const Greeting& g) {
  PlacedLine p;
  p.text = folded(filled(line.text, g), LetterCase::upper);
  // Centring counts the folded text, because folding can lengthen it: one 'ß' takes two cells as
  // "SS". The casts to 16 bits need coordinates that are not negative.
  p.x = static_cast<std::uint16_t>(line.x.value_or(centred_x(p.text.size())));
  p.y = static_cast<std::uint16_t>(line.y.value_or(row));
  return p;
}

}  // namespace

Result<std::u32string> fill_in(std::string_view text, const Greeting& g) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    const std::size_t plain_end = open == std::string_view::npos ? text.size() : open;
    // Cutting at '{' cannot split a character, since the bytes of a multi-byte UTF-8 sequence are
    // all 0x80 or above.
    const std::optional<std::u32string> plain = decode_utf8(text.substr(i, plain_end - i));
    if (!plain) return Failure{"is not UTF-8"};
    out += *plain;
    if (open == std::string_view::npos) break;
    std::size_t end = open + 1;
    const std::string_view word = placeholder_at(text, open, end);
    if (word.empty()) {
      // Only the brace is consumed, so the next one is still looked at: "{{name}" gives '{'
      // followed by the name.
      out += U'{';
      i = open + 1;
      continue;
    }
    // Inserted values are not scanned again, so a name that contains "{date}" shows those
    // characters as they are.
    if (word == "name") {
      out += decoded(g.name);
    } else if (word == "Name") {
      out += capitalised(decoded(g.name));
    } else if (word == "NAME") {
      out += in_capitals(decoded(g.name));
    } else if (word == "nickname") {
      out += decoded(g.nickname);
    } else if (word == "date") {
      out += decoded(g.date);
    } else {
      return Failure{"has the unknown placeholder {" + std::string(word) +
                     "}; the placeholders are {name}, {Name}, {NAME}, {nickname} and {date}"};
    }
    i = end;
  }
  return out;
}

bool has_placeholder(std::string_view text) {
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::size_t end = 0;
    // An unknown word such as {nom} counts too; telling known from unknown is left to fill_in.
    if (!placeholder_at(text, open, end).empty()) return true;
  }
  return false;
}

std::vector<std::string> placeholder_keys(std::string_view text) {
  bool uses[3] = {false, false, false};
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::size_t end = 0;
    const std::string_view word = placeholder_at(text, open, end);
    if (word == "name" || word == "Name" || word == "NAME") uses[0] = true;
    if (word == "nickname") uses[1] = true;
    if (word == "date") uses[2] = true;
  }
  std::vector<std::string> keys;
  const char* names[3] = {"name", "nickname", "date"};
  for (int i = 0; i < 3; ++i) {
    if (uses[i]) keys.emplace_back(names[i]);
  }
  return keys;
}

// The name is not passed through fill_in, so braces in it stay literal.
std::string logo_text(const Greeting& g) { return folded(decoded(g.name), LetterCase::lower); }

std::string cake_text(std::string_view text, const Greeting& g) {
  return folded(filled(text, g), LetterCase::keep);
}

std::string display_text(std::string_view text, const Greeting& g) {
  return folded(filled(text, g), LetterCase::upper);
}

ScreenTexts screen_texts(const Greeting& g) {
  ScreenTexts s;
  // The index goes straight into the row arrays, even for a line with its own y, so at most 4
  // opening and 11 credits lines are allowed.
  for (std::size_t i = 0; i < g.opening.size(); ++i) s.opening.push_back(placed(g.opening[i], opening_rows[i], g));
  for (std::size_t i = 0; i < g.credits.size(); ++i) s.credits.push_back(placed(g.credits[i], credits_rows[i], g));
  for (const std::string& line : g.closing) {
    for (const char32_t c : filled(line, g)) s.closing.push_back(cp437_byte(c).value_or(static_cast<std::uint8_t>('?')));
    s.closing.push_back(0x0D);
    s.closing.push_back(0x0A);
  }
  return s;
}

}  // namespace zed
