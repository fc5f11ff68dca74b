/*
 * Writes a greeting as TOML text, each value under a comment that says what it may hold. The keys
 * are put down in a fixed order; quoted makes every string, line adds a position where one is set,
 * and array lays out the lists with either of them as its show function. Nothing is checked here:
 * the values are written as they stand.
 */
#include "greeting/dump_greeting.hpp"

#include <cstdio>

#include "greeting/drawable.hpp"

namespace zed {
namespace {

// A TOML basic string: quotes, backslashes and control characters
// escaped, everything else as it is.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    // As an unsigned byte, a part of a UTF-8 character is 0x80 or more and passes through
    // unchanged; a signed char would be negative and be escaped as a control character.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(b));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string line(const TextLine& l) {
  // The test is whether x or y is set, not its value, so x = 0 is still written. A line with
  // neither stays a plain string.
  if (!l.x && !l.y) return quoted(l.text);
  std::string s = "{ text = " + quoted(l.text);
  if (l.x) s += ", x = " + std::to_string(*l.x);
  if (l.y) s += ", y = " + std::to_string(*l.y);
  return s + " }";
}

template <class T, class Show>
std::string array(const T& items, Show show) {
  if (items.empty()) return "[]\n";
  std::string s = "[\n";
  // Every item ends in a comma, the last too, which TOML allows in arrays.
  for (const auto& item : items) s += "  " + show(item) + ",\n";
  return s + "]\n";
}

}  // namespace

std::string dump_greeting(const Greeting& g) {
  std::string s;
  s += "# A greeting for zedoriay. Any text below may hold {name}, {Name} (with a\n"
       "# capital), {NAME} (in capitals), {nickname} and {date}. Accents are folded\n"
       "# away in the pictures and on the letters of the screen.\n\n";
  // The alphabets are asked of the predicates, but the lengths in these comments are typed in and
  // must be changed together with greeting_limits. alphabet_in_words gives only printable ASCII,
  // so it cannot break the comment's line.
  s += "# The metal logo and the water, 1 to 12 of " + alphabet_in_words(logo_draws) + " (single spaces).\n";
  s += "name = " + quoted(g.name) + "\n";
  s += "# What the cake calls them, 1 to 12 of " + alphabet_in_words(cake_draws) + ".\n";
  s += "nickname = " + quoted(g.nickname) + "\n";
  s += "# What {date} stands for, 1 to 16 of " + alphabet_in_words(display_face_draws) + ".\n";
  s += "date = " + quoted(g.date) + "\n";
  s += "# The two announcement pictures, as the date, 1 to 24 characters each.\n";
  s += "date_line = " + quoted(g.date_line) + "\n";
  s += "announcement = " + quoted(g.announcement) + "\n";
  s += "# The two words on the cake's side, as the nickname, 1 to 12 characters each.\n";
  s += "cake = [" + quoted(g.cake[0]) + ", " + quoted(g.cake[1]) + "]\n";
  s += "# A module to play instead of our own tune (\"\" for ours), from this file's folder.\n";
  s += "music = " + quoted(g.music) + "\n\n";
  s += "# Up to 4 opening lines and up to 11 lines of credits, of up to 38 characters;\n"
       "# the letters A..Z are drawn, anything else leaves a gap. A line is a string,\n"
       "# centred, or { text = \"...\", x = 10, y = 40 } with its first letter's column\n"
       "# and top row (every letter on the screen: x + 8 x (characters - 1) <= 312,\n"
       "# y <= 192); without y a line takes the row of the original's line.\n";
  s += "opening = " + array(g.opening, line);
  s += "credits = " + array(g.credits, line);
  s += "\n# The closing message on the text screen: up to 20 lines of up to 79\n"
       "# columns, in characters that code page 437 shows.\n";
  s += "closing = " + array(g.closing, quoted);
  return s;
}

}  // namespace zed
