#pragma once
// The console of the intro: the '$'-terminated print of DOS. The bytes go
// to the text screen as they are (code page 437) and to standard output
// transcoded to UTF-8 (BEL kept, CR LF ending the line).
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace zed {

struct TextScreen;

// The UTF-8 form of one code page 437 byte (control bytes as themselves).
std::string cp437_to_utf8(std::uint8_t byte);
std::string cp437_to_utf8(std::span<const std::uint8_t> bytes);
// The Unicode code point of one code page 437 glyph (0x00..0xFF, control
// bytes shown as their glyphs), for drawing the text screen.
char32_t cp437_glyph(std::uint8_t byte);

class Console {
 public:
  explicit Console(std::FILE* out) : out_(out) {}
  // Prints bytes up to (not including) the first '$'; returns the UTF-8
  // form of what was printed.
  std::string print(TextScreen& screen, std::span<const std::uint8_t> dos_string);

 private:
  std::FILE* out_;
};

}  // namespace zed
