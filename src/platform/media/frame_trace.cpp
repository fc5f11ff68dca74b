/*
 * Hands the trace a checksum of each frame it receives.
 */
#include "platform/media/frame_trace.hpp"

#include "platform/media/frame_crc.hpp"

namespace zed {

void FrameTraceSink::on_frame(const Frame& frame) { trace_.frame(frame_crc(frame)); }

}  // namespace zed
