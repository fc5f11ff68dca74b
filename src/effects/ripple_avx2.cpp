// The ripple step on 32-byte lanes. Per block of 32 pixels the wave runs
// on 16-bit lanes, and the refraction reads the block's pixels out of one
// 32-byte window of the source per half (16 pixels) with byte shuffles
// wherever the block's shifts lie close enough together, which is nearly
// all of the water once the scene's first swell has passed. A block whose
// shifts spread wider leaves each pixel's place in a small array, and its
// pixels are read one by one once the wave has passed its strip.
#include "effects/vector_kernels.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace zed {
namespace {

#define ZED_AVX2 __attribute__((target("avx2")))

constexpr std::uint32_t last_pixel = 63680;

// A half's window starts this many bytes before the source of its first
// pixel (as if it had the block's first shift), so that shifts falling a
// little along the block still fit.
constexpr int window_slack = 6;

ZED_AVX2 inline __m256i load(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

ZED_AVX2 inline void store(std::uint8_t* at, __m256i bytes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bytes);
}

ZED_AVX2 inline __m256i words(short w) { return _mm256_set1_epi16(w); }

// Four places as one 64-bit word, read straight into an integer
// register. (Copied as a whole array, the places went through a vector
// register and the stack, and every word read back waited on a store it
// could not be forwarded from: a quarter more time on busy water.)
inline std::uint64_t four_places(const std::uint16_t* places) {
  std::uint64_t q;
  std::memcpy(&q, places, sizeof q);
  return q;
}

// Sixteen pixels, pixel k read at s + places[k], assembled in one
// register; the places are read four at a time.
ZED_AVX2 inline __m128i gather_sixteen(const std::uint8_t* s, const std::uint16_t* places) {
  const std::uint64_t q[4] = {four_places(places), four_places(places + 4), four_places(places + 8),
                              four_places(places + 12)};
  const auto at = [s, &q](int k) { return s[(q[k / 4] >> (16 * (k % 4))) & 0xFFFFu]; };
  __m128i r = _mm_cvtsi32_si128(at(0));
  r = _mm_insert_epi8(r, at(1), 1);
  r = _mm_insert_epi8(r, at(2), 2);
  r = _mm_insert_epi8(r, at(3), 3);
  r = _mm_insert_epi8(r, at(4), 4);
  r = _mm_insert_epi8(r, at(5), 5);
  r = _mm_insert_epi8(r, at(6), 6);
  r = _mm_insert_epi8(r, at(7), 7);
  r = _mm_insert_epi8(r, at(8), 8);
  r = _mm_insert_epi8(r, at(9), 9);
  r = _mm_insert_epi8(r, at(10), 10);
  r = _mm_insert_epi8(r, at(11), 11);
  r = _mm_insert_epi8(r, at(12), 12);
  r = _mm_insert_epi8(r, at(13), 13);
  r = _mm_insert_epi8(r, at(14), 14);
  r = _mm_insert_epi8(r, at(15), 15);
  return r;
}

// The 32 pixels of a block from their places.
ZED_AVX2 inline void gather_block(const std::uint8_t* s, std::uint8_t* f, const std::uint16_t* places) {
  store(f, _mm256_set_m128i(gather_sixteen(s, places + 16), gather_sixteen(s, places)));
}

// A block's 32 shifts in 16-bit lanes, lo for pixels 0..7 and 16..23, hi
// for 8..15 and 24..31.
struct Shifts {
  __m256i lo, hi;
};

// What one block's wave reads: the 32 upper, lower, left and right
// neighbours in cur and the 32 heights of prev.
struct Around {
  __m256i up, down, left, right, old;
};

ZED_AVX2 inline Around around(__m256i up, const std::uint8_t* c, const std::uint8_t* p) {
  Around a{up, load(c + 320), load(c - 1), load(c + 1), load(p)};
  // Each of these feeds two unpacks, and the compiler would fold the load
  // into both, reading it twice (two of the four cross a cache line in
  // every other block): held in registers they are read once.
  asm("" : "+x"(a.up), "+x"(a.down), "+x"(a.left), "+x"(a.right), "+x"(a.old));
  return a;
}

// Whether the block's water is still: every neighbour and every previous
// height 0, so that every new height and shift is 0 and prev keeps its
// bytes.
ZED_AVX2 inline bool still(const Around& a) {
  const __m256i any =
      _mm256_or_si256(_mm256_or_si256(a.up, a.down), _mm256_or_si256(_mm256_or_si256(a.left, a.right), a.old));
  return _mm256_testz_si256(any, any) != 0;
}

// The new heights of the block from what it reads: written to prev at p,
// and returned as its shifts.
ZED_AVX2 inline Shifts wave_of(const Around& a, std::uint8_t* p) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i up = a.up, down = a.down, left = a.left, right = a.right, old = a.old;
  // s - 2 prev = up + down + left + right - 2 prev lies in -510..1020, and
  // its arithmetic shift is s / 2 - prev. Byte pairs (up, down) are
  // weighed (1, 1) and (left, prev) (1, -2); v_lo holds pixels 0..7 and
  // 16..23, v_hi 8..15 and 24..31.
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i one_minus_two = words(static_cast<short>(0xFE01));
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
  const __m256i low_byte = words(0x00FF);
  store(p, _mm256_packus_epi16(_mm256_and_si256(v_lo, low_byte), _mm256_and_si256(v_hi, low_byte)));
  return {v_lo, v_hi};
}

// The same for the block at c (cur) and p (prev), up holding its 32 upper
// neighbours.
ZED_AVX2 inline Shifts wave_block(__m256i up, const std::uint8_t* c, std::uint8_t* p) {
  return wave_of(around(up, c, p), p);
}

// The block's 32 pixels on the screen at f from the source at s by their
// shifts. A block whose shifts spread too far for the window leaves its
// pixels' places from s in places (32 words) for gather_block and answers
// false.
ZED_AVX2 inline bool refract_block(Shifts shifts, const std::uint8_t* s, std::uint8_t* f, std::uint16_t* places) {
  const __m256i v_lo = shifts.lo;
  const __m256i v_hi = shifts.hi;
  // A pixel's place in its half's window: its shift less the block's
  // first, plus its place in the half and the slack. Signed saturation
  // keeps a far place far, and the bytes' wrap-around turns any beyond
  // 127 negative: every place outside 0..31 has one of its top 3 bits set.
  const __m256i first_shift = _mm256_broadcastw_epi16(_mm256_castsi256_si128(v_lo));
  const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  //
                                         0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i at = _mm256_add_epi8(
      _mm256_packs_epi16(_mm256_sub_epi16(v_lo, first_shift), _mm256_sub_epi16(v_hi, first_shift)),
      _mm256_add_epi8(place, _mm256_set1_epi8(window_slack)));
  if (_mm256_testz_si256(at, _mm256_set1_epi8(static_cast<char>(0xE0)))) {
    // A first shift below the slack starts the window a few bytes before
    // the block; they lie in the source too and are never picked.
    const std::uint8_t* w = s + static_cast<std::uint16_t>(_mm256_cvtsi256_si32(v_lo)) - window_slack;
    const __m256i low16 = load(w);
    const __m256i high16 = load(w + 16);
    // Bit 4 of a place picks the window's second 16 bytes; moved to bit 7
    // it steers the blend (places are below 32, so nothing else reaches it).
    store(f, _mm256_blendv_epi8(_mm256_shuffle_epi8(low16, at), _mm256_shuffle_epi8(high16, at),
                                _mm256_slli_epi16(at, 3)));
    return true;
  }
  // Each pixel's place from s: its shift plus its place in the block.
  store(reinterpret_cast<std::uint8_t*>(places),
        _mm256_add_epi16(_mm256_permute2x128_si256(v_lo, v_hi, 0x20),
                         _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  store(reinterpret_cast<std::uint8_t*>(places + 16),
        _mm256_add_epi16(_mm256_permute2x128_si256(v_lo, v_hi, 0x31),
                         _mm256_setr_epi16(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31)));
  return false;
}

// One block of 32 pixels at c (cur), p (prev), s (src) and f (screen), as
// wave_block and refract_block.
ZED_AVX2 inline bool ripple_block(__m256i up, const std::uint8_t* c, std::uint8_t* p, const std::uint8_t* s,
                                  std::uint8_t* f, std::uint16_t* places) {
  return refract_block(wave_block(up, c, p), s, f, places);
}

// The block of rows 1..198 at c, p, s and f on a copy of its 32 heights
// of prev, of which only those of pixels first..last - 1 are kept.
ZED_AVX2 inline void ripple_part(const std::uint8_t* c, std::uint8_t* p, const std::uint8_t* s, std::uint8_t* f,
                                 std::size_t first, std::size_t last) {
  alignas(32) std::uint8_t heights[32];
  std::memcpy(heights, p, sizeof heights);
  alignas(32) std::uint16_t places[32];
  if (!ripple_block(load(c - 320), c, heights, s, f, places)) gather_block(s, f, places);
  std::memcpy(p + first, heights + first, last - first);
}

}  // namespace

ZED_AVX2 void ripple_step_avx2(const std::uint8_t* cur, std::uint16_t cur_lead, std::uint8_t* prev,
                               const std::uint8_t* src, std::uint8_t* fb) {
  // Rows 1..198: every neighbour is a byte of cur's own slot there, and
  // each pixel touches only its own bytes of prev and of the screen, so the
  // order of visiting does not matter. Blocks start where prev's lanes are
  // aligned, as it is both read and written. The pixels before the first
  // block and after the last go in two blocks that overlap the aligned
  // ones, run first: they read the old heights everywhere, so their whole
  // screen bytes are right, and they keep their new heights only for their
  // own pixels.
  std::size_t i = 320;
  const std::size_t lead_in = (32u - (reinterpret_cast<std::uintptr_t>(prev + i) & 31u)) & 31u;
  const std::size_t tail = (last_pixel + 1 - i - lead_in) % 32;
  if (lead_in > 0) ripple_part(cur + i, prev + i, src + i, fb + i, 0, lead_in);
  if (tail > 0) {
    const std::size_t at = last_pixel + 1 - 32;
    ripple_part(cur + at, prev + at, src + at, fb + at, 32 - tail, 32);
  }
  i += lead_in;
  // The rows go in strips of blocks: the wave and the windowed blocks
  // first, then the blocks read pixel by pixel, whose loads then wait on
  // nothing (their places are in a small array in the first level cache).
  // Still water, where a block's four neighbours and its previous heights
  // are all 0, stays 0 and shows the source unshifted: most of the
  // scene's blocks are such once the first swell has passed, and they
  // take one copy, decided on the loads alone, instead of the wave. (A
  // wave run one block ahead of the refraction, as before, made that
  // decision wait on the next block and lost more than it gained.)
  const std::size_t blocks = (last_pixel + 1 - i) / 32;
  constexpr std::size_t strip = 32;
  alignas(32) std::uint16_t places[strip][32];
  std::uint32_t spread[strip];
  for (std::size_t n = 0; n < blocks;) {
    const std::size_t start = i;
    const std::size_t end = std::min(blocks, n + strip);
    std::size_t wide = 0;
    for (std::uint32_t b = 0; n < end; ++n, ++b, i += 32) {
      const Around a = around(load(cur + i - 320), cur + i, prev + i);
      if (still(a)) {
        store(fb + i, load(src + i));
        continue;
      }
      const Shifts shifts = wave_of(a, prev + i);
      if (!refract_block(shifts, src + i, fb + i, places[wide])) spread[wide++] = b;
    }
    for (std::size_t w = 0; w < wide; ++w) {
      const std::size_t at = start + 32u * spread[w];
      gather_block(src + at, fb + at, places[w]);
    }
  }
  // Row 0, downwards.
  for (std::uint32_t block = 288; block >= 32; block -= 32) {
    // The upper neighbours are 32 bytes in a row of cur's window unless
    // they wrap at its end.
    const std::uint32_t from = (cur_lead + block - 320u) & 0xFFFFu;
    alignas(32) std::uint8_t up[32];
    if (from + 31u <= 0xFFFFu) {
      std::memcpy(up, cur - cur_lead + from, sizeof up);
    } else {
      for (std::uint32_t k = 0; k < 32; ++k) up[k] = ripple_above_row0(cur, cur_lead, block + k);
    }
    alignas(32) std::uint16_t places[32];
    if (!ripple_block(_mm256_load_si256(reinterpret_cast<const __m256i*>(up)), cur + block, prev + block,
                      src + block, fb + block, places)) {
      gather_block(src + block, fb + block, places);
    }
  }
  for (std::uint32_t k = 31; k >= 1; --k) {
    ripple_pixel(ripple_above_row0(cur, cur_lead, k), cur + k, prev + k, src + k, fb + k);
  }
}

ZED_AVX2 std::uint64_t ripple_reads_avx2(const std::uint8_t* cur, const std::uint8_t* prev, const std::uint8_t* src,
                                         const std::uint16_t* places, std::size_t strip) {
  __m256i sum = _mm256_setzero_si256();
  const std::uint16_t* at = places;
  for (std::size_t i = 320, n = 0; i + 32 <= last_pixel + 1; i += 32, at += 32) {
    if (n++ == strip) {
      n = 1;
      at = places;
    }
    const Around a = around(load(cur + i - 320), cur + i, prev + i);
    alignas(32) std::uint8_t picked[32];
    gather_block(src + i, picked, at);
    sum = _mm256_add_epi8(sum, _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(a.up, a.down), a.left),
                                                _mm256_xor_si256(_mm256_xor_si256(a.right, a.old), load(picked))));
  }
  alignas(32) std::uint64_t words[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(words), sum);
  return words[0] + words[1] + words[2] + words[3];
}

}  // namespace zed

#endif
