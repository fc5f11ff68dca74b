// The ripple step on WebAssembly's 16-byte lanes: per block of 16 pixels
// the wave on 16-bit lanes, and the refraction read out of one 32-byte
// window of the source with two swizzles wherever the block's shifts lie
// close enough together, else byte by byte (as on AVX2).
#include "effects/vector_kernels.hpp"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace zed {
namespace {

constexpr std::uint32_t last_pixel = 63680;
// The window starts this many bytes before the source of the block's first
// pixel, so that shifts falling a little along the block still fit.
constexpr int window_slack = 6;

// One block of 16 pixels at c (cur), p (prev), s (src) and f (screen); up
// holds the 16 upper neighbours.
inline void ripple_block(v128_t up, const std::uint8_t* c, std::uint8_t* p, const std::uint8_t* s, std::uint8_t* f) {
  const v128_t down = wasm_v128_load(c + 320);
  const v128_t left = wasm_v128_load(c - 1);
  const v128_t right = wasm_v128_load(c + 1);
  const v128_t old = wasm_v128_load(p);
  // Still water (every neighbour and previous height 0) stays 0 and shows
  // the source unshifted: most of the scene's blocks once the first swell
  // has passed.
  if (!wasm_v128_any_true(wasm_v128_or(wasm_v128_or(up, down), wasm_v128_or(wasm_v128_or(left, right), old)))) {
    wasm_v128_store(f, wasm_v128_load(s));
    return;
  }
  // s / 2 - prev on 16-bit lanes: pixels 0..7 in the low half, 8..15 high.
  const auto half = [&](v128_t (*widen)(v128_t)) {
    const v128_t sum =
        wasm_i16x8_add(wasm_i16x8_add(widen(up), widen(down)), wasm_i16x8_add(widen(left), widen(right)));
    const v128_t d = wasm_i16x8_sub(wasm_i16x8_shr(sum, 1), widen(old));
    return wasm_i16x8_max(d, wasm_i16x8_splat(0));
  };
  const v128_t v_lo = half([](v128_t x) { return wasm_u16x8_extend_low_u8x16(x); });
  const v128_t v_hi = half([](v128_t x) { return wasm_u16x8_extend_high_u8x16(x); });
  const v128_t low_byte = wasm_i16x8_splat(0x00FF);
  wasm_v128_store(p, wasm_u8x16_narrow_i16x8(wasm_v128_and(v_lo, low_byte), wasm_v128_and(v_hi, low_byte)));

  // A pixel's place in the window: its shift less the block's first, plus
  // its place in the block and the slack; outside 0..31 one of its top 3
  // bits is set (signed saturation, then the bytes' wrap-around).
  const std::uint16_t first = wasm_u16x8_extract_lane(v_lo, 0);
  const v128_t first_shift = wasm_i16x8_splat(static_cast<std::int16_t>(first));
  const v128_t at = wasm_i8x16_add(
      wasm_i8x16_narrow_i16x8(wasm_i16x8_sub(v_lo, first_shift), wasm_i16x8_sub(v_hi, first_shift)),
      wasm_i8x16_const(6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21));
  if (!wasm_v128_any_true(wasm_v128_and(at, wasm_i8x16_splat(static_cast<std::int8_t>(0xE0))))) {
    // A swizzle gives 0 for a place beyond its 16 bytes: the window's two
    // halves each give their own pixels, and nothing where the other does.
    const std::uint8_t* w = s + first - window_slack;
    const v128_t at_high = wasm_i8x16_sub(at, wasm_i8x16_splat(16));
    wasm_v128_store(f, wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(w), at),
                                    wasm_i8x16_swizzle(wasm_v128_load(w + 16), at_high)));
    return;
  }
  f[0] = (s + 0)[wasm_u16x8_extract_lane(v_lo, 0)];
  f[1] = (s + 1)[wasm_u16x8_extract_lane(v_lo, 1)];
  f[2] = (s + 2)[wasm_u16x8_extract_lane(v_lo, 2)];
  f[3] = (s + 3)[wasm_u16x8_extract_lane(v_lo, 3)];
  f[4] = (s + 4)[wasm_u16x8_extract_lane(v_lo, 4)];
  f[5] = (s + 5)[wasm_u16x8_extract_lane(v_lo, 5)];
  f[6] = (s + 6)[wasm_u16x8_extract_lane(v_lo, 6)];
  f[7] = (s + 7)[wasm_u16x8_extract_lane(v_lo, 7)];
  f[8] = (s + 8)[wasm_u16x8_extract_lane(v_hi, 0)];
  f[9] = (s + 9)[wasm_u16x8_extract_lane(v_hi, 1)];
  f[10] = (s + 10)[wasm_u16x8_extract_lane(v_hi, 2)];
  f[11] = (s + 11)[wasm_u16x8_extract_lane(v_hi, 3)];
  f[12] = (s + 12)[wasm_u16x8_extract_lane(v_hi, 4)];
  f[13] = (s + 13)[wasm_u16x8_extract_lane(v_hi, 5)];
  f[14] = (s + 14)[wasm_u16x8_extract_lane(v_hi, 6)];
  f[15] = (s + 15)[wasm_u16x8_extract_lane(v_hi, 7)];
}

}  // namespace

void ripple_step_simd128(const std::uint8_t* cur, std::uint16_t cur_lead, std::uint8_t* prev,
                         const std::uint8_t* src, std::uint8_t* fb) {
  // Rows 1..198 in any order (each pixel touches only its own bytes of
  // prev and of the screen), then row 0 downwards.
  std::uint32_t i = 320;
  for (; i + 15 <= last_pixel; i += 16) ripple_block(wasm_v128_load(cur + i - 320), cur + i, prev + i, src + i, fb + i);
  for (; i <= last_pixel; ++i) ripple_pixel(cur[i - 320], cur + i, prev + i, src + i, fb + i);
  for (std::uint32_t block = 304; block >= 16; block -= 16) {
    std::uint8_t up[16];
    for (std::uint32_t k = 0; k < 16; ++k) up[k] = ripple_above_row0(cur, cur_lead, block + k);
    ripple_block(wasm_v128_load(up), cur + block, prev + block, src + block, fb + block);
  }
  for (i = 15; i >= 1; --i) ripple_pixel(ripple_above_row0(cur, cur_lead, i), cur + i, prev + i, src + i, fb + i);
}

}  // namespace zed

#endif
