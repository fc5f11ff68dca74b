#include "platform/text_renderer.hpp"

#include "display/default_palettes.hpp"
#include "platform/png_writer.hpp"

namespace zed {

// Placeholder glyphs (a box per printable cell) until the console font lands.
std::vector<std::uint8_t> render_text_rgb(const Frame& frame) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(text_pixels_wide) * text_pixels_high * 3, 0);
  for (int row = 0; row < TextScreen::rows; ++row) {
    for (int col = 0; col < TextScreen::columns; ++col) {
      const auto cell = static_cast<std::size_t>(row * TextScreen::columns + col);
      const std::uint8_t ch = frame.text.chars[cell];
      const std::uint8_t attr = frame.text.attrs[cell];
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool on = ch != ' ' && ch != 0 && y >= 3 && y < 13 && x >= 1 && x < 7;
          const std::uint8_t entry = text_colour_entry(static_cast<std::uint8_t>(on ? attr & 0x0Fu : attr >> 4));
          const auto p = (static_cast<std::size_t>(row * 16 + y) * text_pixels_wide + static_cast<std::size_t>(col * 8 + x)) * 3;
          for (std::size_t c = 0; c < 3; ++c) rgb[p + c] = level_to_8bit(frame.dac[entry * 3u + c]);
        }
      }
    }
  }
  return rgb;
}

}  // namespace zed
