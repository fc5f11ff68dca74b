#pragma once
// The frame trace: the CRC-32 of every presented frame as a "frame" event
// of the run's trace, so that a whole run can be compared frame by frame.
#include "core/frame.hpp"
#include "core/trace.hpp"
#include "platform/headless/frame_crc.hpp"

namespace zed {

class FrameTraceSink final : public FrameSink {
 public:
  // The trace is not owned and outlives the sink.
  explicit FrameTraceSink(Trace& trace) : trace_(trace) {}
  // Writes one event per frame, stamped with the frame's retrace; never throws.
  void on_frame(const Frame& frame) override;

 private:
  Trace& trace_;
  FrameCrc crc_;
};

}  // namespace zed
