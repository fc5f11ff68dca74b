#pragma once
// The wide-vector forms of the light and ripple loops, each in a file of
// its own and built for its instruction set only; the kernels' own files
// choose between them and the baseline loops (effects/kernel_path.hpp).
// The plain pieces they share are here.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/light.hpp"

namespace zed {

// The columns render_light visits in row y (1..180) with the light at
// (lx, ly); first > last where it visits none.
struct LightColumns {
  int first = 0;
  int last = -1;
};

inline LightColumns light_columns(int y, int lx, int ly, int reach) {
  const int dy = y - ly;
  if (dy < -reach || dy > reach) return {};
  // dx = (x + 1) - lx lies within the reach for x in lx - reach - 1 ..
  // lx + reach - 1; column 0 of row 1 is never visited, nor column 319.
  return {std::max(y == 1 ? 1 : 0, lx - reach - 1), std::min(318, lx + reach - 1)};
}

// The light in bytes: falloff(d - g) needs |d - g| mod 256. For d within
// -128..127 that is the distance of two signed bytes, max - min; a d beyond
// that range is clamped to it, and the part clamped off, which only adds
// to |d - g| there, is added back as a byte, wrapping as the rule does
// (|d - g| reaches 258 at the reach's edge). 127 - v for v below 128, else
// 0, is then 127 - v with unsigned saturation.
struct ByteDistance {
  std::int8_t clamped = 0;
  std::uint8_t beyond = 0;
};

inline ByteDistance byte_distance(int d) {
  const int clamped = std::clamp(d, -128, 127);
  return {static_cast<std::int8_t>(clamped), static_cast<std::uint8_t>(d > clamped ? d - clamped : clamped - d)};
}

// dx of every column, once per frame; only the visited columns' count.
struct ColumnDistances {
  std::array<std::int8_t, 320> clamped{};
  std::array<std::uint8_t, 320> beyond{};

  explicit ColumnDistances(int lx) {
    for (std::size_t x = 0; x < 320; ++x) {
      const ByteDistance d = byte_distance(std::clamp(static_cast<int>(x) + 1 - lx, -130, 130));
      clamped[x] = d.clamped;
      beyond[x] = d.beyond;
    }
  }
};

// Columns first..last of row y, one pixel at a time, for rows that the
// screen's edge cuts shorter than a vector.
inline void light_pixels(std::uint8_t* fb, const std::uint8_t* gradient_x, const std::uint8_t* gradient_y, int y,
                         int first, int last, int lx, int ly) {
  const auto p = static_cast<std::size_t>(320 * y);
  for (int x = first; x <= last; ++x) {
    const std::size_t i = p + static_cast<std::size_t>(x);
    const auto gx = static_cast<std::int8_t>(gradient_x[i]);
    const auto gy = static_cast<std::int8_t>(gradient_y[i]);
    fb[i] = static_cast<std::uint8_t>(falloff(static_cast<std::int16_t>(x + 1 - lx - gx)) +
                                      falloff(static_cast<std::int16_t>(y - ly - gy)));
  }
}

// A light frame whose rows of at least `lanes` columns go to
// row(out, gx, gy, first, last, dx, dy) at the row's first bytes.
template <std::size_t lanes, class Row>
void light_frame(std::uint8_t* fb, const std::uint8_t* gradient_x, const std::uint8_t* gradient_y, int lx, int ly,
                 Row row) {
  const ColumnDistances dx(lx);
  for (int y = 1; y <= 180; ++y) {
    const auto [first, last] = light_columns(y, lx, ly, light_reach);
    if (last - first + 1 < static_cast<int>(lanes)) {
      light_pixels(fb, gradient_x, gradient_y, y, first, last, lx, ly);
      continue;
    }
    const auto p = static_cast<std::size_t>(320 * y);
    row(fb + p, gradient_x + p, gradient_y + p, first, last, dx, byte_distance(y - ly));
  }
}

// One ripple pixel as the rule reads, its upper neighbour given; c, p, s
// and f point at the pixel in cur, prev, src and the screen.
inline void ripple_pixel(std::uint8_t up, const std::uint8_t* c, std::uint8_t* p, const std::uint8_t* s,
                         std::uint8_t* f) {
  const int sum = up + c[320] + c[-1] + c[1];
  const int d = (sum >> 1) - *p;
  const auto v = static_cast<std::uint16_t>(d > 0 ? d : 0);
  *p = static_cast<std::uint8_t>(v & 0xFFu);
  *f = s[v];
}

// The upper neighbour of pixel k of row 0: below offset 0 cur's window
// wraps to its top, which for the date field holds bytes of the zedoriay
// field that the step rewrites 138 pixels further on, so row 0 runs
// downwards, each block after the ones whose new heights it reads.
inline std::uint8_t ripple_above_row0(const std::uint8_t* cur, std::uint16_t cur_lead, std::uint32_t k) {
  return (cur - cur_lead)[(cur_lead + k - 320u) & 0xFFFFu];
}

// Each form below: rows 1..180 of a light frame (fb, gradient_x and
// gradient_y at their first byte), and one ripple step and frame without
// the exchange (cur, prev and src at slot byte 0, cur_lead the window
// offset of cur's slot byte 0).
using VectorRippleStep = void(const std::uint8_t* cur, std::uint16_t cur_lead, std::uint8_t* prev,
                              const std::uint8_t* src, std::uint8_t* fb);
#if defined(__x86_64__) || defined(__i386__)
void render_light_avx2(std::uint8_t* fb, const std::uint8_t* gradient_x, const std::uint8_t* gradient_y, int lx,
                       int ly);
VectorRippleStep ripple_step_avx2;
VectorRippleStep ripple_step_avx512;
// What the step must read on water whose shifts all differ, read as the
// step of that path reads it, for the benchmark to time beside the step:
// for every block of rows 1..198 (32 pixels on avx2, 64 on avx512) its
// four neighbours in cur and its heights in prev, and each pixel's source
// byte at src + the block's first pixel + places[k], the places of block
// n taken from places + lanes * (n mod strip) (a strip of them, in the
// first level cache, as the step keeps them in registers). Returns a sum
// of all it read.
using VectorRippleReads = std::uint64_t(const std::uint8_t* cur, const std::uint8_t* prev, const std::uint8_t* src,
                                        const std::uint16_t* places, std::size_t strip);
VectorRippleReads ripple_reads_avx2;
VectorRippleReads ripple_reads_avx512;
#endif
#if defined(__wasm_simd128__)
void render_light_simd128(std::uint8_t* fb, const std::uint8_t* gradient_x, const std::uint8_t* gradient_y, int lx,
                          int ly);
VectorRippleStep ripple_step_simd128;
#endif

}  // namespace zed
