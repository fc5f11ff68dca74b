#pragma once
// Draws the 80 x 25 text screen with an 8 x 16 console font that covers
// code page 437: 640 x 400 pixels, colours taken from the DAC, so a fade
// of the DAC darkens the text. The cursor is an underline that blinks as
// the VGA's does, 8 frames on and 8 off, counted by the frame's retrace;
// characters whose attribute has bit 7 set blink at half that rate.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/frame.hpp"
#include "display/dac_colour.hpp"

namespace zed {

inline constexpr int text_pixels_wide = 640;
inline constexpr int text_pixels_high = 400;
inline constexpr int text_cell_high = 16;

// 640 x 400 x 3 bytes, top row first.
std::vector<std::uint8_t> render_text_rgb(const Frame& frame);
// The same picture as text colour numbers (0..15, shown by DAC entry
// text_colour_entry(c)), one byte per pixel into text_pixels_wide x
// text_pixels_high bytes, for a window that maps the colours itself;
// allocates nothing.
void render_text_colours(const Frame& frame, std::span<std::uint8_t> out);
// The 8-bit colour of text colour c in the frame's DAC.
Rgb text_colour_rgb(const Frame& frame, std::uint8_t colour);

// Whether the frame shows the cursor, and blinking characters, lit.
[[nodiscard]] constexpr bool cursor_lit(std::uint64_t retrace) { return (retrace & 0x08u) == 0; }
[[nodiscard]] constexpr bool blink_lit(std::uint64_t retrace) { return (retrace & 0x10u) == 0; }

// Whether text screen a shown at retrace at_a draws the same picture as
// b shown at at_b: the same cells and cursor, in the same phases of
// blinking.
[[nodiscard]] inline bool draws_same_text(const TextScreen& a, std::uint64_t at_a, const TextScreen& b,
                                          std::uint64_t at_b) {
  return cursor_lit(at_a) == cursor_lit(at_b) && blink_lit(at_a) == blink_lit(at_b) &&
         a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column && a.chars == b.chars &&
         a.attrs == b.attrs;
}

}  // namespace zed
