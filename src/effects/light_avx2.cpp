// The moving light on 32-byte lanes, in bytes throughout (ByteDistance in
// effects/vector_kernels.hpp says how).
#include "effects/vector_kernels.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace zed {
namespace {

#define ZED_AVX2 __attribute__((target("avx2")))

constexpr std::size_t lanes = 32;

ZED_AVX2 inline __m256i load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }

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
                        const ColumnDistances& dx, ByteDistance dy) {
  const std::int8_t* dx_clamped = dx.clamped.data();
  const std::uint8_t* dx_beyond = dx.beyond.data();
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
  light_frame<lanes>(fb, gradient_x, gradient_y, lx, ly, light_row);
}

}  // namespace zed

#endif
