#include "display/frame_capture.hpp"

#include <algorithm>

namespace zed {

void capture_frame(Frame& into, const VideoDevice& video, std::uint64_t retrace) {
  into.retrace = retrace;
  into.mode = video.display_mode();
  into.dac = video.dac();
  if (into.is_text()) {
    into.text = video.text_screen();
  } else {
    std::copy_n(video.frame_buffer().data(), into.pixels.size(), into.pixels.begin());
  }
}

}  // namespace zed
