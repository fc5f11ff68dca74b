// The moving light on 32-byte lanes, in bytes throughout. falloff(d - g)
// needs |d - g| mod 256: for d within -128..127 that is the distance of
// two signed bytes, max - min; a d beyond that range is clamped to it, and
// the clamped part, which only adds to |d - g| there, is added back as a
// byte, wrapping as the rule does (|d - g| reaches 258 at the reach's
// edge). 127 - v for v below 128, else 0, is then 127 - v with unsigned
// saturation.
#include "effects/vector_kernels.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

#include "effects/light.hpp"

namespace zed {
namespace {

#define ZED_AVX2 __attribute__((target("avx2")))

constexpr std::size_t lanes = 32;

ZED_AVX2 inline __m256i load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }

// A distance in -130..130 as its clamped byte and the part clamped off.
struct ByteDistance {
  std::int8_t clamped = 0;
  std::uint8_t beyond = 0;
};

ByteDistance byte_distance(int d) {
  const int clamped = std::clamp(d, -128, 127);
  return {static_cast<std::int8_t>(clamped), static_cast<std::uint8_t>(d > clamped ? d - clamped : clamped - d)};
}

ZED_AVX2 inline __m256i falloff_bytes(__m256i clamped, __m256i beyond, __m256i g) {
  const __m256i v = _mm256_add_epi8(_mm256_sub_epi8(_mm256_max_epi8(clamped, g), _mm256_min_epi8(clamped, g)), beyond);
  return _mm256_subs_epu8(_mm256_set1_epi8(127), v);
}

// Lanes x..x + 31 of one row.
ZED_AVX2 inline void light_lanes(std::uint8_t* out, const std::uint8_t* gx, const std::uint8_t* gy, std::size_t x,
                                 const std::int8_t* dx_clamped, const std::uint8_t* dx_beyond, __m256i dy_clamped,
                                 __m256i dy_beyond) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                      _mm256_add_epi8(falloff_bytes(load(dx_clamped + x), load(dx_beyond + x), load(gx + x)),
                                      falloff_bytes(dy_clamped, dy_beyond, load(gy + x))));
}

// Columns first..last of one row, at least 32 of them; the last lanes may
// go over columns already done, which gives them the same bytes again.
ZED_AVX2 void light_row(std::uint8_t* out, const std::uint8_t* gx, const std::uint8_t* gy, int first, int last,
                        const std::int8_t* dx_clamped, const std::uint8_t* dx_beyond, ByteDistance dy) {
  const __m256i dy_clamped = _mm256_set1_epi8(dy.clamped);
  const __m256i dy_beyond = _mm256_set1_epi8(static_cast<char>(dy.beyond));
  const auto end = static_cast<std::size_t>(last) + 1;
  auto x = static_cast<std::size_t>(first);
  for (; x + lanes <= end; x += lanes) light_lanes(out, gx, gy, x, dx_clamped, dx_beyond, dy_clamped, dy_beyond);
  if (x < end) light_lanes(out, gx, gy, end - lanes, dx_clamped, dx_beyond, dy_clamped, dy_beyond);
}

}  // namespace

ZED_AVX2 void render_light_avx2(std::uint8_t* fb, const std::uint8_t* gradient_x, const std::uint8_t* gradient_y,
                                int lx, int ly) {
  // dx of every column, as clamped byte and overflow, once per frame.
  std::array<std::int8_t, 320> dx_clamped{};
  std::array<std::uint8_t, 320> dx_beyond{};
  for (int x = 0; x < 320; ++x) {
    const ByteDistance d = byte_distance(std::clamp(x + 1 - lx, -light_reach, static_cast<int>(light_reach)));
    dx_clamped[static_cast<std::size_t>(x)] = d.clamped;
    dx_beyond[static_cast<std::size_t>(x)] = d.beyond;
  }
  for (int y = 1; y <= 180; ++y) {
    const LightColumns columns = light_columns(y, lx, ly, light_reach);
    if (columns.first > columns.last) continue;
    const auto p = static_cast<std::size_t>(320 * y);
    const ByteDistance dy = byte_distance(y - ly);
    if (columns.last - columns.first + 1 >= static_cast<int>(lanes)) {
      light_row(fb + p, gradient_x + p, gradient_y + p, columns.first, columns.last, dx_clamped.data(),
                dx_beyond.data(), dy);
      continue;
    }
    // A row cut short by the screen's edge: the same rule one pixel at a time.
    for (int x = columns.first; x <= columns.last; ++x) {
      const auto i = static_cast<std::size_t>(x);
      const auto gx = static_cast<std::int8_t>(gradient_x[p + i]);
      const auto gy = static_cast<std::int8_t>(gradient_y[p + i]);
      fb[p + i] = static_cast<std::uint8_t>(falloff(static_cast<std::int16_t>(x + 1 - lx - gx)) +
                                            falloff(static_cast<std::int16_t>(y - ly - gy)));
    }
  }
}

}  // namespace zed

#endif
