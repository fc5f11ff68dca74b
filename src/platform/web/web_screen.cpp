#include "platform/web/web_screen.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "display/dac_colour.hpp"

namespace zed {
namespace {

// R, G, B, 255 in memory order, as one little-endian word.
std::uint32_t rgba_word(Rgb c) {
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8u |
         static_cast<std::uint32_t>(c.b) << 16u | 0xFF000000u;
}

// Whether two runs of bytes are equal, eight at a time: the C library's
// memcmp (and so std::array's ==) goes byte by byte here, and the page
// compares two frames' 64,000 pixels at every retrace.
bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint64_t differ = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differ |= x ^ y;
  }
  for (; i < n; ++i) differ |= static_cast<std::uint64_t>(a[i] ^ b[i]);
  return differ == 0;
}

template <typename T, std::size_t N>
bool same(const std::array<T, N>& a, const std::array<T, N>& b) {
  return same_bytes(reinterpret_cast<const std::uint8_t*>(a.data()), reinterpret_cast<const std::uint8_t*>(b.data()),
                    N * sizeof(T));
}

// page.js asks for an animation frame, unless one is asked for already.
EM_JS(void, zed_screen_changed, (), { Module.zedScreenChanged(); });

}  // namespace

bool WebScreen::looks_as_before(const Frame& f) const {
  if (!any_ || f.mode != last_.mode || !same(f.dac, last_.dac)) return false;
  if (!f.is_text()) return same(f.pixels, last_.pixels);
  return draws_same_text(f.text, f.retrace, last_.text, last_.retrace);
}

void WebScreen::on_frame(const Frame& frame) {
  if (looks_as_before(frame)) return;
  const bool had_changes = first_ <= last_row_;
  convert(frame);
  last_ = frame;
  any_ = true;
  if (asks_page_ && !had_changes && first_ <= last_row_) zed_screen_changed();
}

void WebScreen::convert(const Frame& f) {
  std::array<std::uint32_t, 256> word_of{};
  std::span<const std::uint8_t> indices;
  int width = graphics_pixels_wide;
  int height = graphics_pixels_high;
  std::uint8_t mask = 0xFFu;
  if (f.is_text()) {
    render_text_colours(f, colours_);
    for (std::uint8_t c = 0; c < 16; ++c) word_of[c] = rgba_word(text_colour_rgb(f, c));
    indices = colours_;
    width = text_pixels_wide;
    height = text_pixels_high;
    mask = 0x0Fu;
  } else {
    const std::array<Rgb, 256> rgb_of = palette_rgb(f.dac);
    for (std::size_t i = 0; i < rgb_of.size(); ++i) word_of[i] = rgba_word(rgb_of[i]);
    indices = f.pixels;
  }
  // A new size is a whole new picture.
  const bool resized = width != width_;
  width_ = width;
  const auto w = static_cast<std::size_t>(width);
  std::array<std::uint32_t, text_pixels_wide> row{};
  for (int y = 0; y < height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    std::uint32_t* shown = rgba_.data() + at;
    std::uint32_t differ = 0;
    for (std::size_t x = 0; x < w; ++x) {
      row[x] = word_of[indices[at + x] & mask];
      differ |= row[x] ^ shown[x];
    }
    if (!resized && differ == 0) continue;
    std::memcpy(shown, row.data(), w * sizeof(std::uint32_t));
    if (first_ > last_row_) {
      first_ = y;
      last_row_ = y;
    } else {
      first_ = std::min(first_, y);
      last_row_ = std::max(last_row_, y);
    }
  }
  if (resized) {
    first_ = 0;
    last_row_ = height - 1;
  }
}

int WebScreen::update() {
  if (first_ > last_row_) return 0;
  first_row_ = first_;
  rows_ = last_row_ - first_ + 1;
  first_ = 0;
  last_row_ = -1;
  return width_;
}

WebScreen& page_screen() {
  static WebScreen screen(true);
  return screen;
}

}  // namespace zed

extern "C" {

// What changed since the last call: the picture's width (320 or 640; 200
// or 400 rows), or 0 when nothing did; then the picture as RGBA and the
// band of its rows that changed.
EMSCRIPTEN_KEEPALIVE int zed_screen_update() { return zed::page_screen().update(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zed_screen_rgba() { return zed::page_screen().rgba(); }
EMSCRIPTEN_KEEPALIVE int zed_screen_first_row() { return zed::page_screen().first_row(); }
EMSCRIPTEN_KEEPALIVE int zed_screen_rows() { return zed::page_screen().rows(); }

}  // extern "C"
