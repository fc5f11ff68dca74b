// The .mp4's pictures are drawn in yuv420p directly. They must be, byte
// for byte, what FFmpeg's scaler makes of the RGB canvas with the settings
// the recorder used before (point sampling, BT.709, studio range).
extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/default_palettes.hpp"
#include "platform/media/canvas_scaler.hpp"
#include "platform/media/yuv_colour.hpp"
#include "text/text_renderer.hpp"

namespace zed {
namespace {

// Compares two routes from one source picture to planar YUV and counts the bytes that differ. In
// the first test a Frame is drawn once as RGB, which through_ffmpeg converts, and once straight
// into a Planes buffer. The second test skips the scaler and feeds made-up colours to luma,
// chroma_blue and chroma_red. Frames come from seeded noise or fixed text, so each run sees the
// same input.
constexpr std::size_t wide = static_cast<std::size_t>(record_width);
constexpr std::size_t high = static_cast<std::size_t>(record_height);

// Owns the three planes. Chroma is halved both ways, so its planes hold a quarter of the samples
// and use half the stride.
struct Planes {
  std::array<std::vector<std::uint8_t>, 3> plane{std::vector<std::uint8_t>(wide * high),
                                                 std::vector<std::uint8_t>(wide * high / 4),
                                                 std::vector<std::uint8_t>(wide * high / 4)};
  // The returned Canvas holds pointers into these vectors, so the Planes object must outlive it
  // and its vectors must not be resized.
  Canvas canvas() {
    Canvas c;
    c.yuv420 = true;
    for (std::size_t i = 0; i < 3; ++i) {
      c.planes[i] = plane[i].data();
      c.strides[i] = i == 0 ? wide : wide / 2;
    }
    return c;
  }
};

Planes through_ffmpeg(const std::vector<std::uint32_t>& xrgb) {
  // BGR0 names the byte order in memory: on a little-endian machine that is a 32-bit value
  // 0x00RRGGBB.
  SwsContext* sws = sws_getContext(record_width, record_height, AV_PIX_FMT_BGR0, record_width, record_height,
                                   AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  EXPECT_NE(sws, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // Must come before sws_scale. The 1 marks the source as full range and the 0 the output as
  // studio range; brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, leave the picture
  // unadjusted.
  sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  Planes out;
  const auto* src = reinterpret_cast<const std::uint8_t*>(xrgb.data());
  const int src_stride = record_width * 4;
  std::array<std::uint8_t*, 3> dst{out.plane[0].data(), out.plane[1].data(), out.plane[2].data()};
  const std::array<int, 3> dst_stride{record_width, record_width / 2, record_width / 2};
  sws_scale(sws, &src, &src_stride, 0, record_height, dst.data(), dst_stride.data());
  sws_freeContext(sws);
  return out;
}

// A linear congruential generator, wrapping modulo 2^32. The low byte is dropped because the low
// bits of such a generator repeat after short periods.
std::uint32_t next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

Frame noise_frame(std::uint32_t seed) {
  Frame f;
  f.mode = mode::graphics_13h;
  for (auto& p : f.pixels) p = static_cast<std::uint8_t>(next(seed) & 0xFFu);
  // DAC components have six bits, hence 0 to 63.
  for (auto& d : f.dac) d = static_cast<std::uint8_t>(next(seed) & 0x3Fu);
  return f;
}

Frame coloured_text() {
  Frame f;
  f.mode = mode::text_03h;
  f.dac = default_text_palette();
  std::uint8_t attr = 0x07;
  for (int row = 0; row < 25; ++row) {
    for (const char c : std::string("Joyeux anniversaire, 0123456789 !\r\n")) {
      f.text.put(static_cast<std::uint8_t>(c), attr);
      // Modulo 256 this step visits all 256 attributes before repeating: 0x07, 0x26, 0xC1 and so
      // on. The 25 lines advance it 875 times.
      attr = static_cast<std::uint8_t>(attr * 5u + 3u);
    }
  }
  return f;
}

TEST(YuvCanvasTest, equals_ffmpegs_conversion_of_the_rgb_canvas) {
  const Frame flat = [] {
    Frame f = noise_frame(1);
    f.pixels.fill(255);  // the last colour, in every block
    return f;
  }();
  const struct {
    const char* name;
    Frame frame;
  } cases[] = {{"noise", noise_frame(7)}, {"another palette", noise_frame(99)}, {"flat", flat},
               {"text", coloured_text()}};
  for (const auto& c : cases) {
    std::vector<std::uint32_t> rgb(wide * high);
    ASSERT_TRUE(CanvasScaler().draw(c.frame, rgb, wide)) << c.name;
    const Planes expected = through_ffmpeg(rgb);
    Planes drawn;
    ASSERT_TRUE(CanvasScaler().draw(c.frame, drawn.canvas())) << c.name;
    for (std::size_t i = 0; i < 3; ++i) {
      // Counting per plane gives one failure line naming the plane, not one for each wrong byte.
      std::size_t differ = 0;
      for (std::size_t k = 0; k < drawn.plane[i].size(); ++k) differ += drawn.plane[i][k] != expected.plane[i][k];
      EXPECT_EQ(differ, 0u) << c.name << ", plane " << i;
    }
  }
}

// Every colour the DAC can give (64 levels of each component, widened to
// 8 bits), not only those of a few palettes: each one as a pair of equal
// pixels, then pairs of two at random.
TEST(YuvCanvasTest, every_dac_colour_converts_as_ffmpeg_converts_it) {
  // Rounds to the nearest value: 1 gives 286 / 63 = 4, 32 gives 130 and 63 gives 255.
  const auto widen = [](std::uint32_t v) { return (v * 255u + 31u) / 63u; };
  const auto colour = [&](std::uint32_t n) {
    return widen(n >> 12 & 0x3Fu) << 16 | widen(n >> 6 & 0x3Fu) << 8 | widen(n & 0x3Fu);
  };
  std::vector<std::uint32_t> rgb(wide * high);
  std::uint32_t seed = 5;
  for (std::size_t k = 0; k < rgb.size(); k += 2) {
    const auto n = static_cast<std::uint32_t>(k / 2);
    // The low 18 bits of n hold three 6-bit components, so 1 << 18 = 262144 pairs run through all
    // the colours once.
    rgb[k] = colour(n < (1u << 18) ? n : next(seed));
    rgb[k + 1] = n < (1u << 18) ? rgb[k] : colour(next(seed));
  }
  const Planes expected = through_ffmpeg(rgb);
  std::size_t differ = 0;
  for (std::size_t k = 0; k < rgb.size(); ++k) differ += luma(rgb[k]) != expected.plane[0][k];
  for (std::size_t r = 0; r < high / 2; ++r) {
    for (std::size_t j = 0; j < wide / 2; ++j) {
      // The chroma of a 2 x 2 block is taken from both pixels of its lower row: r = 3 reads row 7.
      const std::uint32_t a = rgb[(2 * r + 1) * wide + 2 * j];
      const std::uint32_t b = rgb[(2 * r + 1) * wide + 2 * j + 1];
      differ += chroma_blue(a, b) != expected.plane[1][r * wide / 2 + j];
      differ += chroma_red(a, b) != expected.plane[2][r * wide / 2 + j];
    }
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace zed
