// The ripple step on 64-byte lanes, where the processor has AVX-512 with
// its byte permutes (VBMI). Per block of 64 pixels the wave runs on 16-bit
// lanes, and the refraction picks every pixel's byte out of the source
// with two-register byte permutes: a shift of 0..510 puts pixel k's byte
// 0..573 bytes after the block's first, in one of five 128-byte windows,
// and one permute per window that the block's shifts reach picks them
// all, however far apart the shifts lie. Blocks at either end of a run of
// pixels compute all 64 lanes and store only their own.
#include "effects/vector_kernels.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

namespace zed {
namespace {

#define ZED_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// The block is inlined into its loops, where its constants stay in registers.
#define ZED_AVX512_INLINE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline))

constexpr std::uint32_t last_pixel = 63680;

ZED_AVX512 inline __m512i load(const std::uint8_t* at) { return _mm512_loadu_si512(at); }

// What one block's wave reads: the 64 upper, lower, left and right
// neighbours in cur and the 64 heights of prev.
struct Around {
  __m512i up, down, left, right, old;
};

ZED_AVX512 inline Around around(__m512i up, const std::uint8_t* c, const std::uint8_t* p) {
  return {up, load(c + 320), load(c - 1), load(c + 1), load(p)};
}

// Every neighbour and every previous height 0: every new height and
// shift is 0 and prev keeps its bytes.
ZED_AVX512 inline bool still(const Around& a) {
  const __m512i any =
      _mm512_or_si512(_mm512_or_si512(a.up, a.down), _mm512_or_si512(_mm512_or_si512(a.left, a.right), a.old));
  return _mm512_test_epi8_mask(any, any) == 0;
}

// A block's 64 values in 16-bit lanes as the byte unpacks leave them: in
// each 16-byte lane of the register, lo holds pixels 0..7 of it and hi
// pixels 8..15. The byte packs put them back in pixel order.
struct Words {
  __m512i lo, hi;
};

ZED_AVX512 inline __m512i words(short w) { return _mm512_set1_epi16(w); }

// The new heights of the block: s / 2 - prev, or 0 where that is negative.
// s - 2 prev = up + down + left + right - 2 prev lies in -510..1020, and
// its arithmetic shift is s / 2 - prev. Byte pairs (up, down) are weighed
// (1, 1) and (left, prev) (1, -2).
ZED_AVX512 inline Words wave_of(const Around& a) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi8(1);
  const __m512i one_minus_two = words(static_cast<short>(0xFE01));
  const __m512i sum_lo = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(a.up, a.down), ones),
                       _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a.left, a.old), one_minus_two)),
      _mm512_unpacklo_epi8(a.right, zero));
  const __m512i sum_hi = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(a.up, a.down), ones),
                       _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a.left, a.old), one_minus_two)),
      _mm512_unpackhi_epi8(a.right, zero));
  return {_mm512_max_epi16(_mm512_srai_epi16(sum_lo, 1), zero), _mm512_max_epi16(_mm512_srai_epi16(sum_hi, 1), zero)};
}

// The low bytes of 16-bit lanes, in pixel order.
ZED_AVX512 inline __m512i low_bytes(Words w) {
  const __m512i low_byte = words(0x00FF);
  return _mm512_packus_epi16(_mm512_and_si512(w.lo, low_byte), _mm512_and_si512(w.hi, low_byte));
}

// Pixel k's byte at s + places k, for places 0..639 (a shift of 0..510
// and the pixel's number): window n holds
// s + 128 n .. + 127, and a two-register byte permute picks from it by a
// place's low 7 bits.
ZED_AVX512_INLINE inline __m512i pick(const std::uint8_t* s, Words places) {
  const __m512i seven_bits = words(0x007F);
  const __m512i in_window =
      _mm512_packus_epi16(_mm512_and_si512(places.lo, seven_bits), _mm512_and_si512(places.hi, seven_bits));
  const __m512i window = _mm512_packus_epi16(_mm512_srli_epi16(places.lo, 7), _mm512_srli_epi16(places.hi, 7));
  __m512i out = _mm512_permutex2var_epi8(load(s), in_window, load(s + 64));
  // Past the first window the picks go without a branch each (a loop
  // over the windows a block reaches waited on its masks).
  if (_mm512_test_epi8_mask(window, window) == 0) return out;
  for (int n = 1; n <= 4; ++n) {
    const __mmask64 here = _mm512_cmpeq_epi8_mask(window, _mm512_set1_epi8(static_cast<char>(n)));
    const std::uint8_t* from = s + 128 * n;
    out = _mm512_mask_mov_epi8(out, here, _mm512_permutex2var_epi8(load(from), in_window, load(from + 64)));
  }
  return out;
}

// Each pixel's number in the block, in the lanes of Words.
ZED_AVX512 inline Words pixel_numbers() {
  return {_mm512_set_epi16(55, 54, 53, 52, 51, 50, 49, 48, 39, 38, 37, 36, 35, 34, 33, 32, 23, 22, 21, 20, 19, 18, 17,
                           16, 7, 6, 5, 4, 3, 2, 1, 0),
          _mm512_set_epi16(63, 62, 61, 60, 59, 58, 57, 56, 47, 46, 45, 44, 43, 42, 41, 40, 31, 30, 29, 28, 27, 26, 25,
                           24, 15, 14, 13, 12, 11, 10, 9, 8)};
}

// Stores the bytes of `mine` (a whole block's with a plain store, which
// is the faster).
ZED_AVX512 inline void store(std::uint8_t* at, __mmask64 mine, __m512i bytes) {
  if (mine == ~__mmask64{0}) {
    _mm512_storeu_si512(at, bytes);
  } else {
    _mm512_mask_storeu_epi8(at, mine, bytes);
  }
}

// One block of 64 pixels at c (cur), p (prev), s (src) and f (screen), its
// upper neighbours given; only the pixels in `mine` are written.
ZED_AVX512_INLINE inline void ripple_block(__m512i up, const std::uint8_t* c, std::uint8_t* p, const std::uint8_t* s,
                                    std::uint8_t* f, __mmask64 mine) {
  const Around a = around(up, c, p);
  if (still(a)) {
    store(f, mine, load(s));
    return;
  }
  const Words v = wave_of(a);
  store(p, mine, low_bytes(v));
  const Words k = pixel_numbers();
  store(f, mine, pick(s, {_mm512_add_epi16(v.lo, k.lo), _mm512_add_epi16(v.hi, k.hi)}));
}

constexpr __mmask64 all_lanes = ~__mmask64{0};

ZED_AVX512 inline __mmask64 first_lanes(std::size_t n) { return n >= 64 ? all_lanes : (__mmask64{1} << n) - 1; }

}  // namespace

ZED_AVX512 void ripple_step_avx512(const std::uint8_t* cur, std::uint16_t cur_lead, std::uint8_t* prev,
                                   const std::uint8_t* src, std::uint8_t* fb) {
  // Rows 1..198: every neighbour is a byte of cur's own slot there, and
  // each pixel touches only its own bytes of prev and of the screen, so the
  // order of visiting does not matter. The blocks start where prev is
  // aligned, as it is both read and written; the pixels before the first
  // and after the last go in blocks of their own that store only them.
  std::size_t i = 320;
  const std::size_t lead_in = (64u - (reinterpret_cast<std::uintptr_t>(prev + i) & 63u)) & 63u;
  if (lead_in > 0) {
    ripple_block(load(cur + i - 320), cur + i, prev + i, src + i, fb + i, first_lanes(lead_in));
    i += lead_in;
  }
  for (; i <= last_pixel; i += 64) {
    ripple_block(load(cur + i - 320), cur + i, prev + i, src + i, fb + i, first_lanes(last_pixel + 1 - i));
  }
  // Row 0, downwards: block b reads above itself the new heights of
  // pixels b + 138 .. b + 201, which the blocks after it have written.
  for (int block = 256; block >= 0; block -= 64) {
    const auto b = static_cast<std::uint32_t>(block);
    // The upper neighbours are 64 bytes in a row of cur's window unless
    // they wrap at its end.
    const std::uint32_t from = (cur_lead + b - 320u) & 0xFFFFu;
    alignas(64) std::uint8_t up[64];
    if (from + 63u <= 0xFFFFu) {
      std::memcpy(up, cur - cur_lead + from, sizeof up);
    } else {
      for (std::uint32_t k = 0; k < 64; ++k) up[k] = ripple_above_row0(cur, cur_lead, b + k);
    }
    // Pixel 0 is not visited.
    ripple_block(_mm512_load_si512(up), cur + b, prev + b, src + b, fb + b, b == 0 ? all_lanes << 1 : all_lanes);
  }
}

ZED_AVX512 std::uint64_t ripple_reads_avx512(const std::uint8_t* cur, const std::uint8_t* prev,
                                              const std::uint8_t* src, const std::uint16_t* places,
                                              std::size_t strip) {
  __m512i sum = _mm512_setzero_si512();
  const std::uint16_t* at = places;
  for (std::size_t i = 320, n = 0; i + 64 <= last_pixel + 1; i += 64, at += 64) {
    if (n++ == strip) {
      n = 1;
      at = places;
    }
    const Around a = around(load(cur + i - 320), cur + i, prev + i);
    const __m512i picked = pick(src + i, {_mm512_loadu_si512(at), _mm512_loadu_si512(at + 32)});
    sum = _mm512_add_epi8(sum, _mm512_xor_si512(_mm512_xor_si512(_mm512_xor_si512(a.up, a.down), a.left),
                                                _mm512_xor_si512(_mm512_xor_si512(a.right, a.old), picked)));
  }
  alignas(64) std::uint64_t words[8];
  _mm512_store_si512(words, sum);
  std::uint64_t total = 0;
  for (const std::uint64_t w : words) total += w;
  return total;
}

}  // namespace zed

#endif
