#include "platform/media/canvas_scaler.hpp"

#include <algorithm>
#include <cstring>

#include "display/dac_colour.hpp"
#include "text/text_renderer.hpp"

namespace zed {
namespace {

constexpr std::size_t graphics_wide = 320;
constexpr std::size_t graphics_high = 200;
constexpr std::size_t canvas_wide = static_cast<std::size_t>(record_width);

// floor((a + b) / 2) in each of the three colour bytes.
constexpr std::uint32_t average(std::uint32_t a, std::uint32_t b) {
  return (a & b) + (((a ^ b) & 0x00FEFEFEu) >> 1);
}

void draw_graphics(const std::uint8_t* indexes, const std::array<std::uint32_t, 256>& colour,
                   std::span<std::uint32_t> out, std::size_t stride) {
  for (std::size_t y = 0; y < graphics_high; ++y) {
    const std::uint8_t* src = indexes + y * graphics_wide;
    std::uint32_t* dst = out.data() + 6 * y * stride;
    for (std::size_t x = 0; x < graphics_wide; ++x) std::fill_n(dst + 5 * x, 5, colour[src[x]]);
    for (std::size_t r = 1; r < 6; ++r) std::copy_n(dst, canvas_wide, dst + r * stride);
  }
}

void draw_text(const std::uint8_t* indexes, const std::array<std::uint32_t, 256>& colour,
               std::span<std::uint32_t> out, std::size_t stride) {
  const auto wide = static_cast<std::size_t>(text_pixels_wide);
  for (std::size_t y = 0; y < static_cast<std::size_t>(text_pixels_high); ++y) {
    const std::uint8_t* src = indexes + y * wide;
    std::uint32_t* dst = out.data() + 3 * y * stride;
    for (std::size_t x = 0; x < wide; x += 2) {
      const std::uint32_t a = colour[src[x] & 0x0Fu];
      const std::uint32_t b = colour[src[x + 1] & 0x0Fu];
      std::uint32_t* d = dst + x / 2 * 5;
      d[0] = a;
      d[1] = a;
      d[2] = average(a, b);
      d[3] = b;
      d[4] = b;
    }
    std::copy_n(dst, canvas_wide, dst + stride);
    std::copy_n(dst, canvas_wide, dst + 2 * stride);
  }
}

}  // namespace

bool CanvasScaler::draw(const Frame& frame, std::span<std::uint32_t> out, std::size_t stride) {
  std::array<std::uint32_t, 256> colour{};
  const bool text = frame.is_text();
  bool same = drawn_ && text == text_;
  if (text) {
    for (std::size_t c = 0; c < 16; ++c) colour[c] = xrgb(text_colour_rgb(frame, static_cast<std::uint8_t>(c)));
    // The rendered screen, not the characters: the cursor and blinking
    // characters change the picture by the retrace alone.
    scratch_.resize(static_cast<std::size_t>(text_pixels_wide) * text_pixels_high);
    render_text_colours(frame, scratch_);
    same = same && colour == colours_ && scratch_ == indexes_;
    if (!same) indexes_.swap(scratch_);
  } else {
    const std::array<Rgb, 256> rgb = palette_rgb(frame.dac);
    for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = xrgb(rgb[i]);
    same = same && colour == colours_ && indexes_.size() == frame.pixels.size() &&
           std::memcmp(indexes_.data(), frame.pixels.data(), frame.pixels.size()) == 0;
    if (!same) indexes_.assign(frame.pixels.begin(), frame.pixels.end());
  }
  if (same) return false;
  colours_ = colour;
  text_ = text;
  drawn_ = true;
  if (text) {
    draw_text(indexes_.data(), colours_, out, stride);
  } else {
    draw_graphics(indexes_.data(), colours_, out, stride);
  }
  return true;
}

}  // namespace zed
