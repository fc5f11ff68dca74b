#pragma once
// One presented frame: what memory held at the start of a retrace. In
// graphics mode the 64,000 visible bytes and the DAC; in text mode the
// text screen and the DAC (text colours come from DAC entries).
#include <array>
#include <cstdint>

#include "display/video_device.hpp"

namespace zed {

struct Frame {
  std::uint64_t retrace = 0;
  std::uint8_t mode = mode::text_03h;
  std::array<std::uint8_t, FrameBuffer::visible> pixels{};
  Palette dac{};
  TextScreen text{};

  void capture(const VideoDevice& video, std::uint64_t retrace_number);
  [[nodiscard]] bool is_text() const { return mode == mode::text_03h; }
};

// CRC-32 (IEEE) of the frame as presented: the visible bytes then the DAC,
// or in text mode the characters, the attributes and the DAC.
std::uint32_t frame_crc(const Frame& frame);
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// Whoever wants the frames: the window, snapshots, the recorder.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void on_frame(const Frame& frame) = 0;
};

}  // namespace zed
