#include "display/frame_capture.hpp"

#include <algorithm>
#include <cstring>

namespace zed {

void capture_frame(Frame& into, const VideoDevice& video, std::uint64_t retrace) {
  into.retrace = retrace;
  into.mode = video.display_mode();
  into.dac = video.dac();
  if (into.is_text()) {
    into.text = video.text_screen();
  } else {
    // Most retraces of a scene that waits show the same pixels: compared
    // first, they are copied only when they differ.
    const std::uint8_t* now = video.frame_buffer().data();
    into.pixels_changed = std::memcmp(into.pixels.data(), now, into.pixels.size()) != 0;
    if (into.pixels_changed) std::copy_n(now, into.pixels.size(), into.pixels.begin());
  }
}

}  // namespace zed
