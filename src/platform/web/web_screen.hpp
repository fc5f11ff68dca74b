#pragma once
// The page's picture: keeps the newest frame, and turns it into RGBA
// pixels when the page draws (once per animation frame, whatever the
// display's refresh rate): 320 x 200 in graphics mode, the 640 x 400 text
// screen in the console font in text mode. page.js reaches the page's
// one screen through zed_screen_update() and zed_screen_rgba().
#include <array>
#include <cstdint>

#include "core/frame.hpp"
#include "text/text_renderer.hpp"

namespace zed {

inline constexpr int graphics_pixels_wide = 320;

class WebScreen final : public FrameSink {
 public:
  // Keeps a copy of the frame; never throws.
  void on_frame(const Frame& frame) override;

  // Converts the newest frame if it is new since the last call; returns
  // its width in pixels (320 or 640), or 0 when nothing changed.
  int update();
  [[nodiscard]] const std::uint8_t* rgba() const { return rgba_.data(); }

 private:
  Frame newest_{};
  bool fresh_ = false;
  std::array<std::uint8_t, text_pixels_wide * text_pixels_high> colours_{};
  std::array<std::uint8_t, text_pixels_wide * text_pixels_high * 4> rgba_{};
};

// The screen the page draws.
WebScreen& page_screen();

}  // namespace zed
