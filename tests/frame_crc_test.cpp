// The frame trace's CRC: zlib's CRC-32 of the frame's bytes, the same
// whether frames are taken whole or by blocks against the frame before.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <vector>

#include "platform/headless/frame_crc.hpp"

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

}  // namespace
}  // namespace zed
