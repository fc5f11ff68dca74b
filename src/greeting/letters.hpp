#pragma once
// The characters of a greeting: UTF-8 read one code point at a time, the
// accents folded away for the pictures and the letter sheet, capitals for
// the placeholders, and code page 437 for the closing message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zed {

// The code points of a UTF-8 text; nothing if it is not UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view utf8);
std::string encode_utf8(std::u32string_view text);

// A character as a message shows it: itself in quotes, or U+XXXX for
// control and invisible characters.
std::string describe_character(char32_t c);

// A text as a message quotes it, on one line: control and invisible
// characters as U+XXXX; when the text is not UTF-8, every byte that is
// not printable ASCII as \xXX.
std::string visible_text(std::string_view utf8);

// The plain ASCII form of a character with its accents taken off ('é' to
// "e", 'ß' to "ss", 'Æ' to "AE", a typographic apostrophe to "'"); the
// character itself when it is ASCII already; nothing when it has none.
std::optional<std::string> fold_character(char32_t c);

enum class LetterCase { keep, upper, lower };

// A text folded to ASCII in the given case. On failure, the first
// character that has no ASCII form.
struct Folded {
  std::string text;
  std::optional<char32_t> unfoldable;
};
Folded fold_text(std::u32string_view text, LetterCase letter_case);

// Capitals of the Latin letters (ASCII, Latin-1, Latin Extended-A);
// other characters stay as they are. 'ß' has no capital of its own here.
char32_t to_capital(char32_t c);
std::u32string capitalised(std::u32string_view text);  // the first letter
std::u32string in_capitals(std::u32string_view text);  // every letter; 'ß' becomes "SS"

// The code page 437 byte that shows c on the text screen (0x20..0xFE
// printable glyphs only: no control byte, no 0x7F).
std::optional<std::uint8_t> cp437_byte(char32_t c);

}  // namespace zed
