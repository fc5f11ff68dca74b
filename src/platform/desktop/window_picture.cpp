#include "platform/desktop/window_picture.hpp"

#include <algorithm>
#include <cstring>

#include "display/dac_colour.hpp"

namespace zed {
namespace {

constexpr int graphics_wide = 320;
constexpr int graphics_high = 200;

}  // namespace

bool WindowPicture::same_as_last(const Frame& f) const {
  if (!have_last_ || f.mode != last_.mode || f.dac != last_.dac) return false;
  if (!f.is_text()) return f.pixels == last_.pixels;
  return f.text.chars == last_.text.chars && f.text.attrs == last_.text.attrs &&
         f.text.cursor_row == last_.text.cursor_row && f.text.cursor_column == last_.text.cursor_column &&
         cursor_lit(f.retrace) == cursor_lit(last_.retrace) && blink_lit(f.retrace) == blink_lit(last_.retrace);
}

std::pair<int, int> WindowPicture::take(const Frame& f, const SDL_PixelFormat* format) {
  const bool text = f.is_text();
  const int w = text ? text_pixels_wide : graphics_wide;
  const int h = text ? text_pixels_high : graphics_high;
  std::array<std::uint32_t, 256> next{};
  const std::uint8_t* source = f.pixels.data();
  if (text) {
    render_text_colours(f, text_scratch_);
    source = text_scratch_.data();
    for (std::uint8_t c = 0; c < 16; ++c) {
      const Rgb rgb = text_colour_rgb(f, c);
      next[c] = SDL_MapRGB(format, rgb.r, rgb.g, rgb.b);
    }
  } else {
    const std::array<Rgb, 256> rgb = palette_rgb(f.dac);
    for (std::size_t i = 0; i < next.size(); ++i) next[i] = SDL_MapRGB(format, rgb[i].r, rgb[i].g, rgb[i].b);
  }
  const bool all = w != w_ || h != h_ || next != colours_;
  w_ = w;
  h_ = h;
  colours_ = next;
  last_ = f;
  have_last_ = true;
  int first = h, last_row = -1;
  const auto row_bytes = static_cast<std::size_t>(w);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = source + static_cast<std::size_t>(y) * row_bytes;
    std::uint8_t* kept = picture_.data() + static_cast<std::size_t>(y) * row_bytes;
    if (!all && std::memcmp(in, kept, row_bytes) == 0) continue;
    std::memcpy(kept, in, row_bytes);
    first = std::min(first, y);
    last_row = y;
  }
  if (all) return {0, h - 1};
  return {first, last_row};
}

}  // namespace zed
