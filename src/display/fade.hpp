#pragma once
// Palette fades: the DAC moves from one Palette to another over n
// retraces, each step a whole-level move that stays on the source's side.
#include <cstdint>

#include "display/video_device.hpp"

namespace zed {

// palette_capture receives the DAC at the start of every fade_to_black;
// black_palette is the all-zero target.
struct FadeState {
  Palette palette_capture{};
  const Palette black_palette{};
};

// n >= 1 steps, one retrace wait each; the DAC ends equal to target.
void fade_palette(VideoDevice& video, const Palette& source, const Palette& target, std::uint16_t n);
// Reads the DAC into palette_capture and fades it to black in 75 steps.
void fade_to_black(VideoDevice& video, FadeState& fade);

}  // namespace zed
