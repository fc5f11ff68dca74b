// The ripple's rows on 32-byte lanes. Per block of 32 pixels the wave
// runs on 16-bit lanes, and the refraction reads each half of the block
// (16 pixels) out of one 32-byte window of the source with byte shuffles
// wherever the half's shifts lie close enough together, which is nearly
// all of the water once the scene's first swell has passed; a block whose
// shifts spread wider is read byte by byte.
#include "effects/vector_kernels.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace zed {
namespace {

#define ZED_AVX2 __attribute__((target("avx2")))

// A window starts this many bytes before the shift of its half's first
// pixel, so that shifts falling a little along the half still fit.
constexpr int window_slack = 6;

ZED_AVX2 inline __m256i load(const std::uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }

ZED_AVX2 inline __m256i words(short w) { return _mm256_set1_epi16(w); }

// Byte by byte. v_lo and v_hi hold
// the shifts as the wave leaves them: pixels 0..7 and 16..23 in v_lo,
// 8..15 and 24..31 in v_hi.
ZED_AVX2 void gather_block(const std::uint8_t* s, std::uint8_t* f, __m256i v_lo, __m256i v_hi) {
  alignas(32) std::uint16_t shift[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(shift), _mm256_permute2x128_si256(v_lo, v_hi, 0x20));
  _mm256_store_si256(reinterpret_cast<__m256i*>(shift + 16), _mm256_permute2x128_si256(v_lo, v_hi, 0x31));
#pragma GCC unroll 32
  for (std::size_t e = 0; e < 32; ++e) f[e] = s[e + shift[e]];
}

}  // namespace

ZED_AVX2 void ripple_rows_avx2(const std::uint8_t* cur, std::uint8_t* prev, const std::uint8_t* src, std::uint8_t* fb,
                               std::uint32_t first, std::uint32_t last) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi8(1);
  // Byte pairs (left neighbour, prev) weighed (1, -2).
  const __m256i one_minus_two = words(static_cast<short>(0xFE01));
  const __m256i low_byte = words(0x00FF);
  // A pixel's place in its half of the block plus the slack; v_lo holds
  // places 0..7, v_hi 8..15.
  const __m256i place_lo = _mm256_add_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7),
                                            words(window_slack));
  const __m256i place_hi = _mm256_add_epi16(place_lo, words(8));
  const __m256i beyond_window = _mm256_set1_epi8(static_cast<char>(0xE0));
  std::uint32_t i = first;
  for (; i + 31 <= last; i += 32) {
    const std::uint8_t* c = cur + i;
    std::uint8_t* p = prev + i;
    const __m256i up = load(c - 320);
    const __m256i down = load(c + 320);
    const __m256i left = load(c - 1);
    const __m256i right = load(c + 1);
    const __m256i old = load(p);
    // s - 2 prev = up + down + left + right - 2 prev lies in -510..1020, and
    // its arithmetic shift is s / 2 - prev: the wave on 16-bit lanes.
    const __m256i sum_lo = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(up, down), ones),
                         _mm256_maddubs_epi16(_mm256_unpacklo_epi8(left, old), one_minus_two)),
        _mm256_unpacklo_epi8(right, zero));
    const __m256i sum_hi = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(up, down), ones),
                         _mm256_maddubs_epi16(_mm256_unpackhi_epi8(left, old), one_minus_two)),
        _mm256_unpackhi_epi8(right, zero));
    const __m256i v_lo = _mm256_max_epi16(_mm256_srai_epi16(sum_lo, 1), zero);
    const __m256i v_hi = _mm256_max_epi16(_mm256_srai_epi16(sum_hi, 1), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                        _mm256_packus_epi16(_mm256_and_si256(v_lo, low_byte), _mm256_and_si256(v_hi, low_byte)));

    const std::uint8_t* s = src + i;
    std::uint8_t* f = fb + i;
    // Each pixel's place in a window that begins window_slack bytes before
    // the source of the block's first pixel (for the second half, 16 bytes
    // further on): its shift less the first one, plus its place in its half
    // and the slack. Signed saturation keeps a place below 0 negative.
    const __m256i first_shift = _mm256_broadcastw_epi16(_mm256_castsi256_si128(v_lo));
    const __m256i at = _mm256_packs_epi16(_mm256_sub_epi16(_mm256_add_epi16(v_lo, place_lo), first_shift),
                                          _mm256_sub_epi16(_mm256_add_epi16(v_hi, place_hi), first_shift));
    if (!_mm256_testz_si256(at, beyond_window)) {
      gather_block(s, f, v_lo, v_hi);
      continue;
    }
    // A first shift below the slack starts the window a few bytes before
    // the block: those bytes belong to the row above and are never picked.
    const std::uint8_t* w = s + static_cast<std::uint16_t>(_mm256_cvtsi256_si32(v_lo)) - window_slack;
    const __m256i low16 = load(w);
    const __m256i high16 = load(w + 16);
    // Bit 4 of a place picks the window's second 16 bytes; moved to bit 7
    // it steers the blend (places are below 32, so nothing else reaches it).
    const __m256i pixels = _mm256_blendv_epi8(_mm256_shuffle_epi8(low16, at), _mm256_shuffle_epi8(high16, at),
                                              _mm256_slli_epi16(at, 3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(f), pixels);
  }
  for (; i <= last; ++i) {
    const auto sum = static_cast<unsigned>(cur[i + 320] + cur[i - 320] + cur[i - 1] + cur[i + 1]);
    const int d = static_cast<int>(sum >> 1) - prev[i];
    const auto v = static_cast<std::uint16_t>(d > 0 ? d : 0);
    prev[i] = static_cast<std::uint8_t>(v & 0xFFu);
    fb[i] = src[i + v];
  }
}

}  // namespace zed

#endif
