#pragma once
// One presented frame, what memory held at the start of a retrace, and
// the sinks that take it. In graphics mode the 64,000 visible bytes and
// the DAC; in text mode the text screen and the DAC (text colours come
// from DAC entries).
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/text_screen.hpp"

namespace zed {

// 768 bytes: 256 entries of red, green, blue, each level 0..63.
using Palette = std::array<std::uint8_t, 768>;

// The 320 x 200 pixels of mode 13h.
inline constexpr std::size_t screen_pixels = 64000;

namespace mode {
inline constexpr std::uint8_t graphics_13h = 0x13;
inline constexpr std::uint8_t text_03h = 0x03;
}  // namespace mode

struct Frame {
  std::uint64_t retrace = 0;
  std::uint8_t mode = mode::text_03h;
  std::array<std::uint8_t, screen_pixels> pixels{};
  Palette dac{};
  TextScreen text{};
  // False when the pixels are those the frame held before: the capture of
  // a retrace says so, so that a sink need not compare them again. Frames
  // made otherwise keep true.
  bool pixels_changed = true;

  [[nodiscard]] bool is_text() const { return mode == mode::text_03h; }
};

// Whoever wants the frames: the frame trace, snapshots, the window, the
// recorder.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Called at the start of every retrace, in retrace order, on the
  // intro's thread, before the timeline goes on. The frame is lent for
  // the call only: a sink that keeps it copies what it needs. May throw
  // QuitRequest to end the run.
  virtual void on_frame(const Frame& frame) = 0;
};

}  // namespace zed
