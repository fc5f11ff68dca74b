#pragma once
// 8-bit RGB to BT.709 studio-range Y, Cb and Cr, what HD players assume.
//
// The matrix is held in 15-bit fixed point and every sample is rounded
// twice, to 1/64 and then to the integer: the arithmetic of FFmpeg's
// scaler for this conversion, so that a picture converted here is, byte
// for byte, the one that scaler made from the same RGB picture (a test
// holds the two side by side). Chroma is taken from two horizontal
// neighbours, their mean colour, as that scaler does for 4:2:0.
#include <cstdint>

namespace zed {

namespace yuv_detail {

constexpr int shift = 15;
// 219/255 and 224/255 of the BT.709 weights (0.2126, 0.7152, 0.0722).
constexpr std::int32_t ry = 5983, gy = 20127, by = 2032;
constexpr std::int32_t ru = -3298, gu = -11094, bu = 14392;
constexpr std::int32_t rv = 14392, gv = -13073, bv = -1320;

constexpr std::int32_t red(std::uint32_t c) { return static_cast<std::int32_t>(c >> 16 & 0xFFu); }
constexpr std::int32_t green(std::uint32_t c) { return static_cast<std::int32_t>(c >> 8 & 0xFFu); }
constexpr std::int32_t blue(std::uint32_t c) { return static_cast<std::int32_t>(c & 0xFFu); }

// Every sum below is positive: the offsets outweigh the negative weights.
constexpr std::uint8_t round_twice(std::int32_t sixty_fourths) {
  return static_cast<std::uint8_t>((sixty_fourths + 32) >> 6);
}

// Cb or Cr of the sums r, g, b of two pixels' components.
constexpr std::uint8_t chroma(std::int32_t wr, std::int32_t wg, std::int32_t wb, std::int32_t r, std::int32_t g,
                              std::int32_t b) {
  return round_twice((wr * r + wg * g + wb * b + (256 << shift) + (1 << (shift - 6))) >> (shift - 5));
}

}  // namespace yuv_detail

// The luma of one 0x00RRGGBB pixel.
constexpr std::uint8_t luma(std::uint32_t xrgb) {
  using namespace yuv_detail;
  return round_twice((ry * red(xrgb) + gy * green(xrgb) + by * blue(xrgb) + (16 << shift) + (1 << (shift - 7))) >>
                     (shift - 6));
}

// Cb and Cr of two neighbouring pixels a and b.
constexpr std::uint8_t chroma_blue(std::uint32_t a, std::uint32_t b) {
  using namespace yuv_detail;
  return chroma(ru, gu, bu, red(a) + red(b), green(a) + green(b), blue(a) + blue(b));
}
constexpr std::uint8_t chroma_red(std::uint32_t a, std::uint32_t b) {
  using namespace yuv_detail;
  return chroma(rv, gv, bv, red(a) + red(b), green(a) + green(b), blue(a) + blue(b));
}

static_assert(luma(0x000000u) == 16 && luma(0xFFFFFFu) == 235);
static_assert(chroma_blue(0, 0) == 128 && chroma_red(0xFFFFFFu, 0xFFFFFFu) == 128);

}  // namespace zed
