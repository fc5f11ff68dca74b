#pragma once
// The page's picture: every frame that arrives is turned into RGBA pixels
// (320 x 200 in graphics mode, the 640 x 400 text screen in the console
// font in text mode) unless it is the same as the frame before, and only
// a frame that looks different from the picture shown asks the page for
// an animation frame to draw in. The page then uploads only the band of
// rows that changed since it last drew: a still scene costs the page no
// drawing and no compositing at all. page.js reaches the page's one
// screen through the zed_screen_* functions below.
#include <array>
#include <cstdint>

#include "core/frame.hpp"
#include "text/text_renderer.hpp"

namespace zed {

inline constexpr int graphics_pixels_wide = 320;
inline constexpr int graphics_pixels_high = 200;

class WebScreen final : public FrameSink {
 public:
  // asks_page: whether a change asks page.js for an animation frame (the
  // page's screen does; the maker's preview, drawn on request, does not).
  explicit WebScreen(bool asks_page) : asks_page_(asks_page) {}

  // Converts the frame if it may look different; never throws.
  void on_frame(const Frame& frame) override;

  // Hands the page what changed since its last call: the picture's width
  // in pixels (320 or 640), or 0 when nothing did. first_row() and rows()
  // then say which band of rows to upload.
  int update();
  // The whole picture as RGBA, rows of the width update() returned.
  [[nodiscard]] const std::uint8_t* rgba() const { return reinterpret_cast<const std::uint8_t*>(rgba_.data()); }
  // The width of the picture in rgba(), 0 before the first frame.
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int first_row() const { return first_row_; }
  [[nodiscard]] int rows() const { return rows_; }

 private:
  // Whether the frame is drawn exactly as the last one converted.
  [[nodiscard]] bool looks_as_before(const Frame& frame) const;
  void convert(const Frame& frame);

  bool asks_page_;
  Frame last_{};
  bool any_ = false;
  int width_ = 0;
  // The band changed since the page last drew (empty: first > last).
  int first_ = 0;
  int last_row_ = -1;
  int first_row_ = 0;
  int rows_ = 0;
  std::array<std::uint8_t, text_pixels_wide * text_pixels_high> colours_{};
  // One pixel a word, R G B A in memory order.
  std::array<std::uint32_t, text_pixels_wide * text_pixels_high> rgba_{};
};

// The screen the page draws.
WebScreen& page_screen();

}  // namespace zed
