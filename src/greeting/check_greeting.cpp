/*
 * Checks a greeting value by value and hands back the first problem it meets, or nothing when all
 * pass. For every value but the music, text_of first makes code points in a Source, with
 * placeholders filled in where the value may hold them. For pictures and screen lines, drawn then
 * folds that text for one Face and tests its characters before its length; the closing lines skip
 * the folding and are tested against code page 437. An empty Problem means go on and a filled one
 * is returned at once, so later steps can rely on what earlier ones established.
 */
#include "greeting/check_greeting.hpp"

#include "greeting/drawable.hpp"
#include "greeting/greeting_texts.hpp"
#include "greeting/letters.hpp"

namespace zed {
namespace {

using Problem = std::optional<GreetingProblem>;

// The two names of one value: the key goes into the problem as it is, and the label opens the
// message.
struct Place {
  std::string key;    // "credits[2]"
  std::string label;  // "credits line 3"
};

Place field(const char* key) { return {key, key}; }
Place line_of(const char* key, const char* label, std::size_t i) {
  return {std::string(key) + "[" + std::to_string(i) + "]", std::string(label) + " line " + std::to_string(i + 1)};
}

GreetingProblem problem(const Place& p, const std::string& what) { return {p.key, p.label + " " + what, {}}; }

std::string characters(std::size_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

// The text of a value: as written, or filled in.
struct Source {
  std::u32string text;
  bool filled = false;  // it held placeholders
  std::vector<std::string> filled_from;
};

// For problems that filled-in text may have caused: it adds the keys the placeholders drew on. The
// list is empty for a value read without placeholders.
GreetingProblem problem(const Place& p, const Source& s, const std::string& what) {
  GreetingProblem e = problem(p, what);
  e.filled_from = s.filled_from;
  return e;
}

// The text of a value, its placeholders filled in when it may hold them.
Problem text_of(const Place& p, const std::string& utf8, bool with_placeholders, const Greeting& g, Source& out) {
  // Success sets all three fields of out, so a caller can use one Source for value after value
  // without clearing it. On a problem out is left as it was.
  if (with_placeholders) {
    Result<std::u32string> filled = fill_in(utf8, g);
    if (!filled) return problem(p, filled.error());
    out.text = std::move(filled.value());
    // Asked of the text as written, since the filled-in text no longer shows where it came from.
    out.filled = has_placeholder(utf8);
    out.filled_from = placeholder_keys(utf8);
    return std::nullopt;
  }
  std::optional<std::u32string> decoded = decode_utf8(utf8);
  if (!decoded) return problem(p, "is not UTF-8");
  out.text = std::move(*decoded);
  out.filled = false;
  out.filled_from.clear();
  return std::nullopt;
}

std::string once_filled(const Source& s) { return s.filled ? " with its placeholders filled in" : ""; }

// One way of drawing text: how to fold it first, which folded characters it accepts, and the words
// that tell the reader so.
struct Face {
  const char* name;  // "the logo"
  LetterCase letter_case;
  bool (*draws)(char);
  std::string alphabet;  // what it draws, in words
};

// The alphabets are worked out once, while static objects are being set up, by calling the
// predicates. A predicate used here must therefore not depend on another file's object that is
// itself set up at run time.
const Face logo{"the logo", LetterCase::lower, logo_draws, alphabet_in_words(logo_draws)};
const Face cake{"the cake", LetterCase::keep, cake_draws, alphabet_in_words(cake_draws)};
const Face display{"the announcement pictures", LetterCase::upper, display_face_draws, alphabet_in_words(display_face_draws)};
// This alphabet is written by hand because letter_sheet_takes accepts all printable ASCII:
// alphabet_in_words would list every one of those characters as drawn, though only A..Z are.
const Face sheet{"the letter sheet", LetterCase::upper, letter_sheet_takes, "A..Z; other ASCII characters leave a gap"};

// A text drawn by one face: every character folds to one it draws, and the
// folded text is from `least` to `most` characters long.
Problem drawn(const Place& p, const Source& s, const Face& face, std::size_t least, std::size_t most, const char* fit,
              std::string* folded_out = nullptr) {
  // From here on the folded text counts, not the written one: its characters are tested and its
  // length is measured. A character that cannot be folded ends the check before either test.
  const Folded f = fold_text(s.text, face.letter_case);
  if (f.unfoldable) {
    return problem(p, s, "holds " + describe_character(*f.unfoldable) + once_filled(s) + ", which " + face.name +
                          " cannot draw; it draws " + face.alphabet);
  }
  for (const char c : f.text) {
    if (!face.draws(c)) {
      // The cast keeps a char with its top bit set from turning negative, and then into a huge
      // code point, when it is widened.
      return problem(p, s, "holds " + describe_character(static_cast<unsigned char>(c)) + once_filled(s) + ", which " + face.name +
                            " cannot draw; it draws " + face.alphabet);
    }
  }
  // With a least of 0, as for screen lines, this is never true and an empty text passes.
  if (f.text.size() < least) return problem(p, "is empty; it needs " + std::to_string(least) + " to " + std::to_string(most) + " characters");
  if (f.text.size() > most) {
    return problem(p, s, "is " + characters(f.text.size()) + once_filled(s) + "; " + std::to_string(most) + " fit " + fit);
  }
  // Written only once every test has passed, so a caller may use it just when no problem came
  // back.
  if (folded_out != nullptr) *folded_out = f.text;
  return std::nullopt;
}

Problem check_name(const Greeting& g) {
  const Place p = field("name");
  Source s;
  if (Problem e = text_of(p, g.name, false, g, s)) return e;
  std::string folded;
  if (Problem e = drawn(p, s, logo, 1, greeting_limits::name, "on the logo", &folded)) return e;
  // front and back need a text that is not empty, which the least of 1 passed to drawn has
  // ensured.
  if (folded.front() == ' ' || folded.back() == ' ') return problem(p, "begins or ends with a space; the logo takes spaces only between words");
  if (folded.find("  ") != std::string::npos) return problem(p, "has two spaces together; the logo takes single spaces between words");
  return std::nullopt;
}

Problem check_line(const Place& p, const TextLine& line, const Greeting& g) {
  Source s;
  if (Problem e = text_of(p, line.text, true, g, s)) return e;
  std::string folded;
  if (Problem e = drawn(p, s, sheet, 0, greeting_limits::line_characters, "on the screen", &folded)) return e;
  if (line.x) {
    // Letters are 8 pixels apart, so the last one stands 8 x (characters - 1) right of x and must
    // not pass last_cell_x. If that is 312, a line of 38 characters gives 312 - 296 = 16: x = 16
    // fits and x = 17 is refused. The size is made signed first, because an empty text would
    // otherwise wrap round at size - 1.
    const std::int64_t most = greeting_limits::last_cell_x - 8 * (static_cast<std::int64_t>(folded.size()) - 1);
    const Place px{p.key + ".x", p.label};
    if (*line.x < 0) return problem(px, "has x = " + std::to_string(*line.x) + "; x counts columns from 0 at the left");
    if (folded.size() > 0 && *line.x > most) {
      return problem(px, s, "runs off the screen: with " + characters(folded.size()) + " from x = " +
                             std::to_string(*line.x) + ", x can be at most " + std::to_string(most));
    }
    // An empty line has no last letter, and the formula above would give it 8 columns too many (0
    // - 1 = -1), so its x is held to last_cell_x itself.
    if (folded.empty() && *line.x > greeting_limits::last_cell_x) {
      return problem(px, "has x = " + std::to_string(*line.x) + "; x can be at most " + std::to_string(greeting_limits::last_cell_x));
    }
  }
  // x and y are tested apart, as a line may give either, both or none; one that is not given has
  // nothing to check.
  if (line.y) {
    const Place py{p.key + ".y", p.label};
    if (*line.y < 0 || *line.y > greeting_limits::last_row_y) {
      return problem(py, "has y = " + std::to_string(*line.y) + "; y is the top row of the letters, from 0 to " +
                             std::to_string(greeting_limits::last_row_y));
    }
  }
  return std::nullopt;
}

Problem check_lines(const char* key, const char* label, const std::vector<TextLine>& lines, std::size_t most,
                    const Greeting& g) {
  // The count comes first, and the key names the first line too many: with room for 4, five lines
  // give the key "opening[4]", the fifth line.
  if (lines.size() > most) {
    return GreetingProblem{std::string(key) + "[" + std::to_string(most) + "]",
                           std::string(key) + " has " + std::to_string(lines.size()) + " lines; " + std::to_string(most) +
                               " fit on the screen", {}};
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Problem e = check_line(line_of(key, label, i), lines[i], g)) return e;
  }
  return std::nullopt;
}

Problem check_closing(const Greeting& g) {
  if (g.closing.size() > greeting_limits::closing_lines) {
    return GreetingProblem{"closing[" + std::to_string(greeting_limits::closing_lines) + "]",
                           "closing has " + std::to_string(g.closing.size()) + " lines; " +
                               std::to_string(greeting_limits::closing_lines) + " fit on the text screen", {}};
  }
  for (std::size_t i = 0; i < g.closing.size(); ++i) {
    const Place p = line_of("closing", "closing", i);
    Source s;
    if (Problem e = text_of(p, g.closing[i], true, g, s)) return e;
    // The text is not folded here, so accents stay and each code point must have its own code page
    // 437 byte. That makes one code point one column, which the length test below relies on. An
    // empty line passes.
    for (const char32_t c : s.text) {
      if (c == U'$') return problem(p, "holds '$', which ends a DOS message; the closing message cannot show it");
      // Control characters are refused before cp437_byte is asked, so they get this message
      // whatever that function answers for them.
      if (c < 0x20 || c == 0x7F) {
        return problem(p, s, "holds the control character " + describe_character(c) + ", which the text screen cannot show");
      }
      if (!cp437_byte(c)) {
        return problem(p, s, "holds " + describe_character(c) + once_filled(s) + ", which code page 437 cannot show");
      }
    }
    if (s.text.size() > greeting_limits::closing_columns) {
      return problem(p, s, "is " + std::to_string(s.text.size()) + " columns" + once_filled(s) + "; " +
                            std::to_string(greeting_limits::closing_columns) + " fit on the text screen");
    }
  }
  return std::nullopt;
}

Problem check_music(const Greeting& g) {
  for (const char c : g.music) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
    // accented UTF-8 name would count as holding a control character.
    if (static_cast<unsigned char>(c) < 0x20) return GreetingProblem{"music", "music holds a control character; it is a file name", {}};
  }
  if (!decode_utf8(g.music)) return GreetingProblem{"music", "music is not UTF-8", {}};
  return std::nullopt;
}

}  // namespace

std::optional<GreetingProblem> check_greeting(const Greeting& g) {
  // The name, nickname and date are checked before the texts that may take them in through
  // placeholders, so a fault in one of them is reported at its own key and not at a line that
  // quotes it.
  if (Problem e = check_name(g)) return e;
  Source s;
  const Place nick = field("nickname");
  if (Problem e = text_of(nick, g.nickname, false, g, s)) return e;
  if (Problem e = drawn(nick, s, cake, 1, greeting_limits::nickname, "on the cake")) return e;
  const Place date = field("date");
  if (Problem e = text_of(date, g.date, false, g, s)) return e;
  if (Problem e = drawn(date, s, display, 1, greeting_limits::date, "in a date")) return e;
  for (const char* key : {"date_line", "announcement"}) {
    const Place p = field(key);
    // The first letter is enough to tell the two keys of this loop apart; a further key here would
    // need a better test.
    if (Problem e = text_of(p, key[0] == 'd' ? g.date_line : g.announcement, true, g, s)) return e;
    if (Problem e = drawn(p, s, display, 1, greeting_limits::announcement, "on the picture")) return e;
  }
  for (std::size_t i = 0; i < g.cake.size(); ++i) {
    const Place p = line_of("cake", "cake", i);
    if (Problem e = text_of(p, g.cake[i], true, g, s)) return e;
    if (Problem e = drawn(p, s, cake, 1, greeting_limits::cake, "on the cake")) return e;
  }
  if (Problem e = check_lines("opening", "opening", g.opening, greeting_limits::opening_lines, g)) return e;
  if (Problem e = check_lines("credits", "credits", g.credits, greeting_limits::credits_lines, g)) return e;
  if (Problem e = check_closing(g)) return e;
  return check_music(g);
}

}  // namespace zed
