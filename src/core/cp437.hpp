#pragma once
// Code page 437, the character set of the text screen: each byte as
// Unicode, for standard output (UTF-8) and for drawing its glyph.
#include <cstdint>
#include <span>
#include <string>

namespace zed {

// The UTF-8 form of one code page 437 byte (control bytes as themselves).
std::string cp437_to_utf8(std::uint8_t byte);
std::string cp437_to_utf8(std::span<const std::uint8_t> bytes);
// The Unicode code point of one code page 437 glyph (0x00..0xFF, control
// bytes shown as their glyphs), for drawing the text screen.
char32_t cp437_glyph(std::uint8_t byte);
// Appends the UTF-8 bytes of code point c (at most 0x10FFFF).
void append_utf8(std::string& to, char32_t c);

}  // namespace zed
