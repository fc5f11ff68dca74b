#pragma once
// The credits backdrop: dark red curtain folds with grain, generated in one
// pass over the whole FrameBuffer from a cleared screen and three
// constants, coloured by a 16-entry ramp over the backdrop picture's table.
#include <cstdint>

#include "display/pictures.hpp"
#include "display/video_device.hpp"

namespace zed {

// The generator's state; one step writes one byte and divides the byte
// two rows behind by 16.
struct BackdropPass {
  static constexpr std::uint32_t steps = 69200;
  std::uint16_t pos = 61336;  // row 191, column 216
  std::uint32_t n = steps;    // steps left; more than 16 bits hold
  std::uint8_t noise = 0x50;

  // Returns the value written at the old pos.
  std::uint8_t step(FrameBuffer& fb);
  void run(FrameBuffer& fb);
};

// Clears the screen, draws the backdrop and sets its colours.
void draw_credits_backdrop(VideoDevice& video, PictureStore& store);

}  // namespace zed
