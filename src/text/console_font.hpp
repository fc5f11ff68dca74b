#pragma once
// The console font of the text screen, generated at build time: 256 glyphs
// of 8 x 16 in code page 437 order, a byte per row, the leftmost pixel in
// bit 7.
#include <cstdint>

namespace zed {

extern const std::uint8_t console_font_glyphs[256][16];

}  // namespace zed
