#pragma once
// The picture a window shows, as colour numbers one row after the other
// (the frame buffer's visible bytes, or the text screen's drawing) with
// the colours of those numbers in the format of whatever draws them, kept
// from frame to frame so that only what changed is drawn again.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <utility>

#include "core/frame.hpp"
#include "text/text_renderer.hpp"

namespace zed {

class WindowPicture {
 public:
  // Whether the frame shows exactly what the last one taken showed
  // (false before the first).
  [[nodiscard]] bool same_as_last(const Frame& f) const;
  // The window was handed a frame and neither took it nor found it the
  // same (or found a text frame the same): the pixels of the last one
  // taken may no longer be those of the frame before the next.
  void passed_over() { holds_last_handed_ = false; }
  // Takes the frame's picture and colours; returns the first and last
  // rows that look different (first > last: none): rows whose colour
  // numbers changed, or that show a number whose colour changed; all rows
  // when the size changed.
  std::pair<int, int> take(const Frame& f, const SDL_PixelFormat* format);

  [[nodiscard]] const std::uint8_t* pixels() const { return picture_.data(); }
  [[nodiscard]] const std::array<std::uint32_t, 256>& colours() const { return colours_; }
  [[nodiscard]] int width() const { return w_; }
  [[nodiscard]] int height() const { return h_; }

 private:
  // A set of colour numbers, one bit each.
  using ColourSet = std::array<std::uint64_t, 4>;
  bool shows_any(std::size_t row, const ColourSet& colours);

  static constexpr std::size_t most_pixels = static_cast<std::size_t>(text_pixels_wide) * text_pixels_high;
  // What the last frame taken showed beside its picture.
  struct Shown {
    std::uint64_t retrace = 0;
    std::uint8_t mode = mode::text_03h;
    Palette dac{};
    TextScreen text{};
  };
  Shown last_{};
  bool have_last_ = false;
  // The last frame handed to the window was a graphics frame with the
  // pixels kept: a frame captured after it with its pixels unchanged
  // has them too.
  bool holds_last_handed_ = false;
  std::array<std::uint8_t, most_pixels> picture_{};
  std::array<std::uint8_t, most_pixels> text_scratch_{};
  std::array<std::uint32_t, 256> colours_{};
  // The numbers each kept row shows, where known.
  std::array<ColourSet, text_pixels_high> row_colours_{};
  std::array<bool, text_pixels_high> row_known_{};
  int w_ = 0;
  int h_ = 0;
};

}  // namespace zed
