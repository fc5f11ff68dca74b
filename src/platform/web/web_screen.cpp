#include "platform/web/web_screen.hpp"

#include <emscripten.h>

#include "display/dac_colour.hpp"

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
    std::array<Rgb, 16> rgb_of{};
    for (std::uint8_t c = 0; c < 16; ++c) rgb_of[c] = text_colour_rgb(f, c);
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const Rgb c = rgb_of[colours_[i] & 0x0Fu];
      rgba_[4 * i] = c.r;
      rgba_[4 * i + 1] = c.g;
      rgba_[4 * i + 2] = c.b;
      rgba_[4 * i + 3] = 0xFF;
    }
    return text_pixels_wide;
  }
  const std::array<Rgb, 256> rgb_of = palette_rgb(f.dac);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    const Rgb c = rgb_of[f.pixels[i]];
    rgba_[4 * i] = c.r;
    rgba_[4 * i + 1] = c.g;
    rgba_[4 * i + 2] = c.b;
    rgba_[4 * i + 3] = 0xFF;
  }
  return graphics_pixels_wide;
}

WebScreen& page_screen() {
  static WebScreen screen;
  return screen;
}

}  // namespace zed

extern "C" {

// The newest frame as RGBA, converted if it is new: its width (320 or 640;
// 200 or 400 rows), or 0 when nothing changed since the last call.
EMSCRIPTEN_KEEPALIVE int zed_screen_update() { return zed::page_screen().update(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zed_screen_rgba() { return zed::page_screen().rgba(); }

}  // extern "C"
