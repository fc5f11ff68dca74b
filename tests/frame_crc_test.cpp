// The frame trace's CRC: zlib's CRC-32 of the frame's bytes, the same
// whether frames are taken whole or by blocks against the frame before.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <vector>

#include "display/frame_capture.hpp"
#include "display/video_device.hpp"
#include "platform/headless/frame_crc.hpp"
#include "platform/headless/virtual_clock.hpp"

namespace zed {
namespace {

std::uint32_t zlib_crc(const Frame& f) {
  uLong c = crc32(0L, Z_NULL, 0);
  if (f.is_text()) {
    c = crc32(c, f.text.chars.data(), static_cast<uInt>(f.text.chars.size()));
    c = crc32(c, f.text.attrs.data(), static_cast<uInt>(f.text.attrs.size()));
  } else {
    c = crc32(c, f.pixels.data(), static_cast<uInt>(f.pixels.size()));
  }
  return static_cast<std::uint32_t>(crc32(c, f.dac.data(), static_cast<uInt>(f.dac.size())));
}

TEST(FrameCrcTest, a_run_of_frames_gives_zlibs_crc_of_each_frame_either_way) {
  // Each step changes the frame as the intro does between two retraces.
  const std::vector<std::function<void(Frame&)>> steps = {
      [](Frame& f) { f.mode = mode::graphics_13h; },                      // first graphics frame
      [](Frame&) {},                                                      // nothing changed
      [](Frame& f) { f.dac[767] = 63; },                                  // the DAC alone
      [](Frame& f) { f.pixels[3199] = 1; },                               // last byte of a block
      [](Frame& f) { f.pixels[3200] = 2; },                               // first byte of the next
      [](Frame& f) { f.pixels[63999] = 3; },                              // the last pixel
      [](Frame& f) { for (std::size_t i = 0; i < 64000; i += 7) f.pixels[i] = std::uint8_t(i); },
      [](Frame& f) { f.mode = mode::text_03h; f.text.chars[0] = 'A'; },    // text mode
      [](Frame& f) { f.mode = mode::graphics_13h; f.pixels[10] = 9; },    // back, one byte moved
      [](Frame& f) { f.pixels[10] = 0; },                                 // and back again
  };
  FrameCrc whole(FrameCrc::Way::whole);
  FrameCrc blocks(FrameCrc::Way::blocks);
  FrameCrc fastest;
  Frame f;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i](f);
    const std::uint32_t want = zlib_crc(f);
    EXPECT_EQ(frame_crc(f), want) << "step " << i;
    EXPECT_EQ(whole(f), want) << "step " << i;
    EXPECT_EQ(blocks(f), want) << "step " << i;
    EXPECT_EQ(fastest(f), want) << "step " << i;
  }
}

// The capture says when the pixels are those of the frame before, and the
// CRC then takes only the DAC anew.
TEST(FrameCrcTest, captured_frames_say_whether_their_pixels_changed_and_keep_their_crc) {
  VirtualClock clock;
  clock.start();
  VideoDevice video(clock);
  video.set_display_mode(mode::graphics_13h);
  struct Step {
    std::function<void(VideoDevice&)> change;
    bool pixels_changed;
  };
  const std::vector<Step> steps = {
      {[](VideoDevice& v) { v.frame_buffer()[100] = 5; }, true},
      {[](VideoDevice&) {}, false},
      {[](VideoDevice& v) { set_dac_entry(v, 7, 1, 2, 3); }, false},  // the DAC alone
      {[](VideoDevice& v) { v.frame_buffer()[63999] = 9; }, true},    // the last pixel
      {[](VideoDevice& v) { v.set_display_mode(mode::text_03h); }, false},
      {[](VideoDevice& v) { v.set_display_mode(mode::graphics_13h); }, true},  // the mode set clears
      {[](VideoDevice&) {}, false},
      {[](VideoDevice& v) { v.frame_buffer()[0] = 1; }, true},
  };
  Frame f;
  FrameCrc fastest;
  FrameCrc blocks(FrameCrc::Way::blocks);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].change(video);
    capture_frame(f, video, i);
    if (!f.is_text()) {
      EXPECT_EQ(f.pixels_changed, steps[i].pixels_changed) << "step " << i;
    }
    EXPECT_EQ(fastest(f), zlib_crc(f)) << "step " << i;
    EXPECT_EQ(blocks(f), zlib_crc(f)) << "step " << i;
  }
}

}  // namespace
}  // namespace zed
