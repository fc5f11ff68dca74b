/*
 * Turns a captured text frame into pixels. The 16 text colours are first resolved through the
 * frame's DAC, then each character cell is painted from its glyph, attribute and the cursor into
 * packed 32-bit pixels. The RGB variant runs the same painter and only repacks its result, so both
 * show the same picture. Cursor and blink phases depend on the frame's retrace number alone, so a
 * frame always renders alike.
 */
#include "platform/text_renderer.hpp"

#include <array>
#include <cassert>

#include "display/default_palettes.hpp"
#include "platform/png_writer.hpp"

namespace zed {
namespace {

// The scan lines of the cell that the cursor covers (mode 3's default
// cursor shape for a 16-line font).
constexpr int cursor_first_line = 13;
constexpr int cursor_last_line = 14;

std::array<std::uint32_t, 16> text_colours(const Frame& frame) {
  std::array<std::uint32_t, 16> colours{};
  for (std::uint8_t c = 0; c < 16; ++c) {
    // A DAC entry is three consecutive levels, red first, so entry 7 starts at index 21.
    const std::size_t e = text_colour_entry(c) * 3u;
    colours[c] = static_cast<std::uint32_t>(level_to_8bit(frame.dac[e])) << 16 |
                 static_cast<std::uint32_t>(level_to_8bit(frame.dac[e + 1])) << 8 | level_to_8bit(frame.dac[e + 2]);
  }
  return colours;
}

}  // namespace

void render_text_xrgb(const Frame& frame, std::span<std::uint32_t> out) {
  // The caller must supply the whole picture's room; builds with NDEBUG do not check it.
  assert(out.size() >= static_cast<std::size_t>(text_pixels_wide) * text_pixels_high);
  const std::array<std::uint32_t, 16> colours = text_colours(frame);
  const bool cursor_on = cursor_lit(frame.retrace);
  const bool blink_on = blink_lit(frame.retrace);
  for (int row = 0; row < TextScreen::rows; ++row) {
    for (int col = 0; col < TextScreen::columns; ++col) {
      const auto cell = static_cast<std::size_t>(row * TextScreen::columns + col);
      const std::uint8_t attr = frame.text.attrs[cell];
      // Attribute 0x1F gives background 1 and foreground 15.
      const std::uint32_t bg = colours[(attr >> 4) & 0x07u];
      // Bit 7 of the attribute is blink, not a bright background, as in
      // the BIOS's mode 3; a blinking character shows its background.
      const std::uint32_t fg = (attr & 0x80u) != 0 && !blink_on ? bg : colours[attr & 0x0Fu];
      const std::uint8_t* glyph = console_font_glyphs[frame.text.chars[cell]];
      const bool cursor_here = cursor_on && row == frame.text.cursor_row && col == frame.text.cursor_column;
      // Top left pixel of the cell: row 1, column 2 starts at 1 * 16 * 640 + 16 = 10256.
      std::uint32_t* p = out.data() + static_cast<std::size_t>(row * text_cell_high) * text_pixels_wide +
                         static_cast<std::size_t>(col * 8);
      for (int y = 0; y < text_cell_high; ++y, p += text_pixels_wide) {
        const bool underline = cursor_here && y >= cursor_first_line && y <= cursor_last_line;
        const unsigned bits = underline ? 0xFFu : glyph[y];
        // Bit 7 of a glyph line is its leftmost pixel.
        for (int x = 0; x < 8; ++x) p[x] = ((bits << x) & 0x80u) != 0 ? fg : bg;
      }
    }
  }
}

std::vector<std::uint8_t> render_text_rgb(const Frame& frame) {
  constexpr std::size_t pixels = static_cast<std::size_t>(text_pixels_wide) * text_pixels_high;
  std::vector<std::uint32_t> xrgb(pixels);
  render_text_xrgb(frame, xrgb);
  std::vector<std::uint8_t> rgb(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    // The casts keep the low byte: 0x00AA5500 becomes AA, 55, 00.
    rgb[3 * i] = static_cast<std::uint8_t>(xrgb[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(xrgb[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(xrgb[i]);
  }
  return rgb;
}

}  // namespace zed
