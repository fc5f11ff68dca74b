#pragma once
// Takes the frame of a retrace from the display: the visible bytes or the
// text screen, and the DAC.
#include <cstdint>

#include "core/frame.hpp"
#include "display/video_device.hpp"

namespace zed {

// In text mode only the text screen is copied; the pixels keep theirs.
void capture_frame(Frame& into, const VideoDevice& video, std::uint64_t retrace);

}  // namespace zed
