/*
 * Converts characters between the forms a greeting needs. Text enters through decode_utf8, which
 * is strict, and is then worked on as code points: folded to ASCII, capitalised, or looked up in
 * code page 437. Folding and the code page lookup return nothing for a character they cannot show,
 * which leaves the reaction to the caller. The functions keep no state, apart from a glyph table
 * that cp437_byte builds on first use.
 */
#include "greeting/letters.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "core/cp437.hpp"

namespace zed {
namespace {

// U+00C0..U+00FF without their accents; "" where the character is no letter.
constexpr std::array<std::string_view, 64> latin1_folds = {
    "A", "A", "A", "A", "A",  "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",   // C0..CF
    "D", "N", "O", "O", "O",  "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "ss",  // D0..DF
    "a", "a", "a", "a", "a",  "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // E0..EF
    "d", "n", "o", "o", "o",  "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",  // F0..FF
};

// U+0100..U+017F without their accents, one letter each except where a
// pair says otherwise.
constexpr std::string_view latin_extended_a =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"  // 0100..0131
    "..JjKkkLlLlLlLlLlNnNnNn.NnOoOoOo..RrRrRrSsSsSsSsTtTtTt"  // 0132..0167, '.': a pair below
    "UuUuUuUuUuUuWwYyYZzZzZzs";                                // 0168..017F
// fold_extended_a indexes this string with c - 0x0100, up to 127, so a dropped or added letter
// would shift the entries after it.
static_assert(latin_extended_a.size() == 128);

// Needs c in 0100..017F. The switch catches the places marked '.' before the table is read;
// U+0107, for example, takes index 7, 'c'.
std::optional<std::string> fold_extended_a(char32_t c) {
  switch (c) {
    case 0x0132: return "IJ";
    case 0x0133: return "ij";
    case 0x0149: return "'n";
    case 0x0152: return "OE";
    case 0x0153: return "oe";
    default: break;
  }
  return std::string(1, latin_extended_a[c - 0x0100]);
}

// Also covers characters that would look like a plain blank or like nothing in a message: the
// no-break space, the soft hyphen, zero-width and direction marks, and the byte order mark.
bool invisible(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0xFEFF;
}

std::string code_of(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<std::uint8_t>(utf8[i]);
    std::size_t extra = 0;
    char32_t c = 0;
    // The smallest value that needs this many bytes. It refuses overlong forms: C0 80 decodes to
    // 0, which is below 0x80.
    char32_t least = 0;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0u) == 0xC0u) {
      extra = 1, c = b0 & 0x1Fu, least = 0x80;
    } else if ((b0 & 0xF0u) == 0xE0u) {
      extra = 2, c = b0 & 0x0Fu, least = 0x800;
    } else if ((b0 & 0xF8u) == 0xF0u) {
      extra = 3, c = b0 & 0x07u, least = 0x10000;
    } else {
      // A continuation byte with no lead byte before it (0x80..0xBF), or 0xF8 and above.
      return std::nullopt;
    }
    // Checked before the continuation bytes are read: a lone C3 at the end has i + extra equal to
    // the size and is refused.
    if (i + extra >= utf8.size() && extra > 0) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<std::uint8_t>(utf8[i + k]);
      if ((b & 0xC0u) != 0x80u) return std::nullopt;
      // Each continuation byte adds six bits: C3 A9 starts as 3, then becomes 0xC0 | 0x29 = 0xE9,
      // 'é'.
      c = (c << 6) | (b & 0x3Fu);
    }
    // Surrogates are not characters in UTF-8, and F4 90 80 80 would give 0x110000, past the last
    // code point.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += c;
    i += extra + 1;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) append_utf8(out, c);
  return out;
}

std::string describe_character(char32_t c) {
  if (invisible(c)) return code_of(c);
  return "'" + encode_utf8(std::u32string(1, c)) + "'";
}

std::string visible_text(std::string_view utf8) {
  std::string out;
  if (const std::optional<std::u32string> text = decode_utf8(utf8)) {
    for (const char32_t c : *text) {
      if (invisible(c)) {
        out += code_of(c);
      } else {
        append_utf8(out, c);
      }
    }
    return out;
  }
  // One bad byte puts the whole text on this path, so a valid 'é' elsewhere in it shows as
  // \xC3\xA9.
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(b));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> fold_character(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c == 0x00A0) return " ";
  if (c >= 0x00C0 && c <= 0x00FF) {
    const std::string_view f = latin1_folds[c - 0x00C0];
    // The empty entries are the multiplication and division signs, D7 and F7.
    if (f.empty()) return std::nullopt;
    return std::string(f);
  }
  if (c >= 0x0100 && c <= 0x017F) return fold_extended_a(c);
  switch (c) {
    case 0x1E9E: return "SS";                  // capital sharp s
    case 0x2018: case 0x2019: return "'";      // typographic apostrophes
    case 0x2010: case 0x2011: case 0x2013: case 0x2014: return "-";
    case 0x2026: return "...";
    default: return std::nullopt;
  }
}

Folded fold_text(std::u32string_view text, LetterCase letter_case) {
  Folded folded;
  for (const char32_t c : text) {
    const std::optional<std::string> f = fold_character(c);
    if (!f) {
      // The text folded so far stays in the result, so callers have to look at unfoldable to
      // notice the failure.
      folded.unfoldable = c;
      return folded;
    }
    for (char a : *f) {
      // Case is applied after folding, where only ASCII is left: 'é' becomes "e", then "E", and
      // 'ß' becomes "ss", then "SS".
      if (letter_case == LetterCase::upper && a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
      if (letter_case == LetterCase::lower && a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      folded.text += a;
    }
  }
  return folded;
}

char32_t to_capital(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  // 'é' (E9) becomes 'É' (C9). F7 is skipped because the division sign would turn into the
  // multiplication sign.
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return c - 0x20;
  if (c == 0x00FF) return 0x0178;
  if (c == 0x0131) return 'I';
  // Latin Extended-A pairs its capitals and small letters: capital first
  // in 0100..0137 and 014A..0177, small first in 0139..0148 and 0179..017E.
  if ((c >= 0x0100 && c <= 0x0137 && c != 0x0130) || (c >= 0x014A && c <= 0x0177)) return c & ~char32_t{1};
  // U+013A is even, so it becomes U+0139. U+0138, 0149, 0178 and 017F lie outside both ranges and
  // stay as they are.
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c % 2 == 0) ? c - 1 : c;
  return c;
}

std::u32string capitalised(std::u32string_view text) {
  std::u32string out(text);
  if (!out.empty()) out[0] = to_capital(out[0]);
  return out;
}

std::u32string in_capitals(std::u32string_view text) {
  std::u32string out;
  for (const char32_t c : text) {
    if (c == 0x00DF) {
      out += U"SS";
    } else {
      out += to_capital(c);
    }
  }
  return out;
}

std::optional<std::uint8_t> cp437_byte(char32_t c) {
  static const std::vector<std::pair<char32_t, std::uint8_t>> glyphs = [] {
    std::vector<std::pair<char32_t, std::uint8_t>> g;
    // The counter is wider than a byte because a std::uint8_t could never exceed 0xFF and the loop
    // would not end.
    for (unsigned b = 0x20; b <= 0xFF; ++b) {
      if (b != 0x7F) g.emplace_back(cp437_glyph(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b));
    }
    std::sort(g.begin(), g.end());
    return g;
  }();
  // Byte 0 sorts before every stored byte, so the search lands on the first entry for c if there
  // is one, and otherwise on a different character.
  const auto it = std::lower_bound(glyphs.begin(), glyphs.end(), std::make_pair(c, std::uint8_t{0}));
  if (it == glyphs.end() || it->first != c) return std::nullopt;
  return it->second;
}

}  // namespace zed
