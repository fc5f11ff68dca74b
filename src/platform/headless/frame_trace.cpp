/*
 * Passes each frame through one FrameCrc that remembers earlier frames, then traces the result.
 */
#include "platform/headless/frame_trace.hpp"

namespace zed {

void FrameTraceSink::on_frame(const Frame& frame) { trace_.frame(crc_(frame)); }

}  // namespace zed
