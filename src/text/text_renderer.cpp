/*
 * Turns a frame's character cells into pixels in two stages. render_text_colours() writes one
 * colour number per pixel from the glyphs, attributes and blink phases; render_text_rgb() runs it
 * into a buffer of its own and maps the numbers through the frame's DAC. Neither keeps anything
 * between calls, so a picture depends on its frame alone.
 */
#include "text/text_renderer.hpp"

#include <cassert>

#include "display/default_palettes.hpp"
#include "text/console_font.hpp"

namespace zed {
namespace {

// The scan lines of the cell that the cursor covers (mode 3's default
// cursor shape for a 16-line font).
constexpr int cursor_first_line = 13;
constexpr int cursor_last_line = 14;
constexpr std::size_t text_pixel_count = static_cast<std::size_t>(text_pixels_wide) * text_pixels_high;

}  // namespace

void render_text_colours(const Frame& frame, std::span<std::uint8_t> out) {
  // The assert is gone when NDEBUG is defined, so the caller has to guarantee the size.
  assert(out.size() >= text_pixel_count);
  const bool cursor_on = cursor_lit(frame.retrace);
  // At retrace 20 the cursor is lit while blinking characters are dark.
  const bool blink_on = blink_lit(frame.retrace);
  for (int row = 0; row < TextScreen::rows; ++row) {
    for (int col = 0; col < TextScreen::columns; ++col) {
      const auto cell = static_cast<std::size_t>(row * TextScreen::columns + col);
      const std::uint8_t attr = frame.text.attrs[cell];
      // Attribute 0x1E gives background 1 and foreground 14.
      const auto bg = static_cast<std::uint8_t>((attr >> 4) & 0x07u);
      // Bit 7 of the attribute is blink, not a bright background, as in
      // the BIOS's mode 3; a blinking character shows its background.
      const auto fg = (attr & 0x80u) != 0 && !blink_on ? bg : static_cast<std::uint8_t>(attr & 0x0Fu);
      const std::uint8_t* glyph = console_font_glyphs[frame.text.chars[cell]];
      // A cursor position outside the 80 x 25 cells matches none, so no cursor is drawn.
      const bool cursor_here = cursor_on && row == frame.text.cursor_row && col == frame.text.cursor_column;
      // Row 2, column 3 starts at byte 2 * 16 * 640 + 3 * 8 = 20504.
      std::uint8_t* p = out.data() + static_cast<std::size_t>(row * text_cell_high) * text_pixels_wide +
                        static_cast<std::size_t>(col * 8);
      for (int y = 0; y < text_cell_high; ++y, p += text_pixels_wide) {
        const bool underline = cursor_here && y >= cursor_first_line && y <= cursor_last_line;
        const unsigned bits = underline ? 0xFFu : glyph[y];
        for (int x = 0; x < 8; ++x) p[x] = ((bits << x) & 0x80u) != 0 ? fg : bg;
      }
    }
  }
}

Rgb text_colour_rgb(const Frame& frame, std::uint8_t colour) { return dac_rgb(frame.dac, text_colour_entry(colour)); }

std::vector<std::uint8_t> render_text_rgb(const Frame& frame) {
  std::vector<std::uint8_t> colours(text_pixel_count);
  render_text_colours(frame, colours);
  std::array<Rgb, 16> rgb_of{};
  // Sixteen entries suffice, as the masks above keep every pixel at 15 or less; the DAC is
  // converted 16 times instead of 256,000.
  for (std::uint8_t c = 0; c < 16; ++c) rgb_of[c] = text_colour_rgb(frame, c);
  std::vector<std::uint8_t> rgb(text_pixel_count * 3);
  for (std::size_t i = 0; i < text_pixel_count; ++i) {
    const Rgb c = rgb_of[colours[i]];
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }
  return rgb;
}

}  // namespace zed
