#include "platform/web/web_screen.hpp"

#include "platform/png_writer.hpp"

namespace zed {

void WebScreen::on_frame(const Frame& frame) {
  // A frame the page has not drawn yet is simply replaced: the page shows
  // the newest one at its own pace.
  newest_ = frame;
  fresh_ = true;
}

int WebScreen::update() {
  if (!fresh_) return 0;
  fresh_ = false;
  const Frame& f = newest_;
  if (f.is_text()) {
    render_text_colours(f, colours_);
    std::array<std::array<std::uint8_t, 3>, 16> rgb_of{};
    for (std::uint8_t c = 0; c < 16; ++c) rgb_of[c] = text_colour_rgb(f, c);
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const auto& rgb = rgb_of[colours_[i] & 0x0Fu];
      rgba_[4 * i] = rgb[0];
      rgba_[4 * i + 1] = rgb[1];
      rgba_[4 * i + 2] = rgb[2];
      rgba_[4 * i + 3] = 0xFF;
    }
    return text_pixels_wide;
  }
  std::array<std::array<std::uint8_t, 4>, 256> rgba_of{};
  for (std::size_t c = 0; c < 256; ++c) {
    rgba_of[c] = {level_to_8bit(f.dac[3 * c]), level_to_8bit(f.dac[3 * c + 1]), level_to_8bit(f.dac[3 * c + 2]), 0xFF};
  }
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    const auto& px = rgba_of[f.pixels[i]];
    for (std::size_t k = 0; k < 4; ++k) rgba_[4 * i + k] = px[k];
  }
  return graphics_pixels_wide;
}

}  // namespace zed
