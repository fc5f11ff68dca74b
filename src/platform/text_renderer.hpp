#pragma once
// Draws the 80 x 25 text screen with an 8 x 16 console font that covers
// code page 437: 640 x 400 RGB pixels, colours taken from the DAC.
#include <cstdint>
#include <vector>

#include "platform/frame.hpp"

namespace zed {

inline constexpr int text_pixels_wide = 640;
inline constexpr int text_pixels_high = 400;

// 640 x 400 x 3 bytes, top row first.
std::vector<std::uint8_t> render_text_rgb(const Frame& frame);

}  // namespace zed
