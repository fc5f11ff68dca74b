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
  if (f.is_text()) return draws_same_text(f.text, f.retrace, last_.text, last_.retrace);
  // The capture says when the pixels are those of the frame before; when
  // that was the last one taken, they are those kept.
  return (!f.pixels_changed && holds_last_handed_) || std::memcmp(f.pixels.data(), picture_.data(), f.pixels.size()) == 0;
}

std::pair<int, int> WindowPicture::take(const Frame& f, const SDL_PixelFormat* format) {
  const bool text = f.is_text();
  const int w = text ? text_pixels_wide : graphics_wide;
  const int h = text ? text_pixels_high : graphics_high;
  const bool all = w != w_ || h != h_;
  // A text screen that draws as the last one did keeps its colour numbers.
  const bool same_numbers = !all && text && have_last_ && last_.mode == mode::text_03h &&
                            draws_same_text(f.text, f.retrace, last_.text, last_.retrace);
  std::array<std::uint32_t, 256> next{};
  const std::uint8_t* source = f.pixels.data();
  if (text) {
    if (!same_numbers) render_text_colours(f, text_scratch_);
    source = text_scratch_.data();
    for (std::uint8_t c = 0; c < 16; ++c) {
      const Rgb rgb = text_colour_rgb(f, c);
      next[c] = SDL_MapRGB(format, rgb.r, rgb.g, rgb.b);
    }
  } else {
    const std::array<Rgb, 256> rgb = palette_rgb(f.dac);
    for (std::size_t i = 0; i < next.size(); ++i) next[i] = SDL_MapRGB(format, rgb[i].r, rgb[i].g, rgb[i].b);
  }
  // The colour numbers whose colour is not the one they had: a row that
  // shows none of them looks as it did.
  ColourSet recoloured{};
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (next[i] != colours_[i]) recoloured[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  const bool any_recoloured = recoloured != ColourSet{};
  w_ = w;
  h_ = h;
  colours_ = next;
  last_.retrace = f.retrace;
  last_.mode = f.mode;
  last_.dac = f.dac;
  last_.text = f.text;
  have_last_ = true;
  holds_last_handed_ = !text;
  int first = h, last_row = -1;
  const auto row_bytes = static_cast<std::size_t>(w);
  for (int y = 0; y < h; ++y) {
    const auto row = static_cast<std::size_t>(y);
    const std::uint8_t* in = source + row * row_bytes;
    std::uint8_t* kept = picture_.data() + row * row_bytes;
    if (all || (!same_numbers && std::memcmp(in, kept, row_bytes) != 0)) {
      std::memcpy(kept, in, row_bytes);
      row_known_[row] = false;
    } else if (!any_recoloured || !shows_any(row, recoloured)) {
      continue;
    }
    first = std::min(first, y);
    last_row = y;
  }
  return {first, last_row};
}

// The numbers a row shows are gathered when first asked for after the row
// changed: only a change of colours asks, and most such changes (fades,
// glows) leave the numbers as they were.
bool WindowPicture::shows_any(std::size_t row, const ColourSet& colours) {
  ColourSet& used = row_colours_[row];
  if (!row_known_[row]) {
    used = ColourSet{};
    const std::uint8_t* kept = picture_.data() + row * static_cast<std::size_t>(w_);
    for (int x = 0; x < w_; ++x) used[kept[x] / 64u] |= std::uint64_t{1} << (kept[x] % 64u);
    row_known_[row] = true;
  }
  return ((used[0] & colours[0]) | (used[1] & colours[1]) | (used[2] & colours[2]) | (used[3] & colours[3])) != 0;
}

}  // namespace zed
