#pragma once
// The display as the intro drives it: the 65,536-byte FrameBuffer, the
// 256-entry DAC behind ports 0x3C7/0x3C8/0x3C9, input status register 1 at
// 0x3DA, the mode sets of the video BIOS and the 80 x 25 text screen.
#include <array>
#include <cstdint>

#include "core/frame.hpp"
#include "core/retrace_clock.hpp"

namespace zed {

// Video memory addressed by a 16-bit offset; the wrap at 65,536 is in the
// index type. Bytes 0..63,999 are the 320 x 200 screen in graphics mode.
struct FrameBuffer {
  static constexpr std::size_t size = 65536;
  static constexpr std::size_t visible = screen_pixels;
  std::array<std::uint8_t, size> bytes{};

  std::uint8_t& operator[](std::uint16_t offset) { return bytes[offset]; }
  std::uint8_t operator[](std::uint16_t offset) const { return bytes[offset]; }
  std::uint8_t* data() { return bytes.data(); }
  [[nodiscard]] const std::uint8_t* data() const { return bytes.data(); }
};

namespace port {
inline constexpr std::uint16_t dac_read_index = 0x3C7;
inline constexpr std::uint16_t dac_write_index = 0x3C8;
inline constexpr std::uint16_t dac_data = 0x3C9;
inline constexpr std::uint16_t input_status_1 = 0x3DA;
inline constexpr std::uint8_t retrace_bit = 0x08;
}  // namespace port

class VideoDevice {
 public:
  // The device starts in text mode 3, as the operating system leaves it.
  explicit VideoDevice(RetraceClock& clock);

  // One byte per access. Writes to 0x3C9 keep only the low 6 bits.
  void write_port(std::uint16_t port, std::uint8_t value);
  // Reading 0x3DA while the display is drawing waits for the next
  // retrace to begin (the status changes only with the retrace clock).
  std::uint8_t read_port(std::uint16_t port);

  // Video BIOS service 00h: 0x13 zeroes the FrameBuffer and loads the
  // default 256-colour palette; 0x03 clears the text screen and loads the
  // text palette. Any other mode number is ignored.
  void set_display_mode(std::uint8_t mode_number);
  // Video BIOS service 02h (only page 0 exists).
  void set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);

  [[nodiscard]] std::uint8_t display_mode() const { return mode_; }
  FrameBuffer& frame_buffer() { return frame_buffer_; }
  [[nodiscard]] const FrameBuffer& frame_buffer() const { return frame_buffer_; }
  // The DAC's contents, for the presenter; the intro reads it through ports.
  [[nodiscard]] const Palette& dac() const { return dac_; }
  TextScreen& text_screen() { return text_; }
  [[nodiscard]] const TextScreen& text_screen() const { return text_; }
  RetraceClock& clock() { return clock_; }
  // As wait_retrace, for a loop that writes nothing between its tests and
  // whose test cannot pass before quiet_ms: the clock may sleep through
  // the retraces before then (RetraceClock::wait_retrace_through). The
  // status port is left as wait_retrace leaves it.
  void wait_retrace_through(double quiet_ms);

 private:
  RetraceClock& clock_;
  FrameBuffer frame_buffer_{};
  Palette dac_{};
  TextScreen text_{};
  std::uint8_t mode_ = mode::text_03h;
  std::uint8_t write_index_ = 0;
  std::uint8_t write_component_ = 0;
  std::uint8_t read_index_ = 0;
  std::uint8_t read_component_ = 0;
  bool in_retrace_ = true;  // the run begins with retrace 0
  bool looked_at_drawing_ = false;
};

// The routines the other parts use on the device.
void wait_retrace(VideoDevice& video);
void wait_retraces(VideoDevice& video, std::uint16_t n);
void set_dac_entry(VideoDevice& video, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue);
void read_dac(VideoDevice& video, Palette& into);
// Blackens first..last one entry at a time, counting up or down.
void blacken_dac(VideoDevice& video, std::uint8_t first, std::uint8_t last);
// Zeroes offsets 0..63,999 in two-byte stores; 64,000..65,535 keep theirs.
void clear_screen(VideoDevice& video);

}  // namespace zed
