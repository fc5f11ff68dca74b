/*
 * Emulates the display's ports and mode sets on plain memory, so drawing code can pace itself by
 * polling a status port. DAC bytes pass through an index and a component counter, kept separately
 * for writing and reading, and three bytes complete one entry. The status port advances a small
 * state machine that blocks on the retrace clock, and the free functions below build their waits
 * and palette work on these ports.
 */
#include "display/video_device.hpp"

#include <algorithm>
#include <cstring>

#include "display/default_palettes.hpp"

namespace zed {

VideoDevice::VideoDevice(RetraceClock& clock) : clock_(clock) {
  text_.clear();
  dac_ = default_text_palette();
}

void VideoDevice::write_port(std::uint16_t port_number, std::uint8_t value) {
  switch (port_number) {
    case port::dac_write_index:
      write_index_ = value;
      write_component_ = 0;
      break;
    case port::dac_read_index:
      read_index_ = value;
      read_component_ = 0;
      break;
    case port::dac_data:
      // Entry 2, component 1 is byte 7; a value of 0xFF is stored as 63.
      dac_[static_cast<std::size_t>(write_index_) * 3 + write_component_] = static_cast<std::uint8_t>(value & 0x3Fu);
      if (++write_component_ == 3) {
        write_component_ = 0;
        // Moving on by itself lets a caller stream successive entries after one index write; entry
        // 255 wraps to 0, which keeps the subscript below 768.
        write_index_ = static_cast<std::uint8_t>(write_index_ + 1u);
      }
      break;
    default:
      break;
  }
}

std::uint8_t VideoDevice::read_port(std::uint16_t port_number) {
  switch (port_number) {
    case port::dac_data: {
      const std::uint8_t level = dac_[static_cast<std::size_t>(read_index_) * 3 + read_component_];
      if (++read_component_ == 3) {
        read_component_ = 0;
        read_index_ = static_cast<std::uint8_t>(read_index_ + 1u);
      }
      return level;
    }
    case port::input_status_1:
      // A retrace lasts until it has been seen; the display then draws,
      // and a second look while it draws lasts until the next retrace.
      if (in_retrace_) {
        in_retrace_ = false;
        looked_at_drawing_ = false;
        return port::retrace_bit;
      }
      if (!looked_at_drawing_) {
        looked_at_drawing_ = true;
        return 0;
      }
      // Reached on the third look after a retrace: the first returned the bit, the second 0.
      // Without that 0, a loop waiting for the bit to clear would never end.
      clock_.wait_next_retrace();
      in_retrace_ = true;
      return port::retrace_bit;
    default:
      return 0xFF;
  }
}

void VideoDevice::set_display_mode(std::uint8_t mode_number) {
  if (mode_number == mode::graphics_13h) {
    frame_buffer_.bytes.fill(0);
    dac_ = default_graphics_palette();
  } else if (mode_number == mode::text_03h) {
    text_.clear();
    dac_ = default_text_palette();
  } else {
    // Leaves before the resets below, so an ignored mode also keeps a half-written DAC entry.
    return;
  }
  mode_ = mode_number;
  write_index_ = read_index_ = 0;
  write_component_ = read_component_ = 0;
}

void VideoDevice::set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  if (page != 0) return;
  text_.cursor_row = std::min<int>(row, TextScreen::rows - 1);
  text_.cursor_column = std::min<int>(column, TextScreen::columns - 1);
}

// The first loop leaves a retrace already running, the second blocks until the next begins, so
// back-to-back calls advance one retrace each.
void wait_retrace(VideoDevice& video) {
  while ((video.read_port(port::input_status_1) & port::retrace_bit) != 0) {
  }
  while ((video.read_port(port::input_status_1) & port::retrace_bit) == 0) {
  }
}

void VideoDevice::wait_retrace_through(double quiet_ms) {
  clock_.wait_retrace_through(quiet_ms);
  in_retrace_ = true;
  looked_at_drawing_ = true;
}

void wait_retraces(VideoDevice& video, std::uint16_t n) {
  if (n == 0) return;
  // The first retrace shows what was drawn before the hold; the others
  // show the same, and the clock may sleep through them.
  wait_retrace(video);
  const RetraceClock& clock = video.clock();
  // With n = 3 and the first wait ending at retrace 10, end is 12. The early return for 0 keeps n
  // - 1u from wrapping to a huge count.
  const std::uint64_t end = clock.retrace() + (n - 1u);
  while (clock.retrace() < end) video.wait_retrace_through(RetraceClock::start_ms(end));
}

void set_dac_entry(VideoDevice& video, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue) {
  video.write_port(port::dac_write_index, index);
  video.write_port(port::dac_data, red);
  video.write_port(port::dac_data, green);
  video.write_port(port::dac_data, blue);
}

void read_dac(VideoDevice& video, Palette& into) {
  for (std::size_t e = 0; e < 256; ++e) {
    // Setting the index for each entry also resets the component, so a partly read entry cannot
    // shift the colours.
    video.write_port(port::dac_read_index, static_cast<std::uint8_t>(e));
    into[3 * e] = video.read_port(port::dac_data);
    into[3 * e + 1] = video.read_port(port::dac_data);
    into[3 * e + 2] = video.read_port(port::dac_data);
  }
}

void blacken_dac(VideoDevice& video, std::uint8_t first, std::uint8_t last) {
  const int step = first <= last ? 1 : -1;
  // The int counter and the test after the write let a range end at 0 or 255 without wrapping, and
  // first == last still blackens one entry.
  for (int e = first;; e += step) {
    set_dac_entry(video, static_cast<std::uint8_t>(e), 0, 0, 0);
    if (e == last) break;
  }
}

void clear_screen(VideoDevice& video) {
  std::uint8_t* fb = video.frame_buffer().data();
  for (std::size_t i = 0; i < FrameBuffer::visible; i += 2) {
    std::memset(fb + i, 0, 2);
  }
}

}  // namespace zed
