#include "platform/headless/frame_crc.hpp"

#include <zlib.h>

#include <cstring>

#ifndef ZED_HAVE_ISAL
#define ZED_HAVE_ISAL 0
#endif
#if ZED_HAVE_ISAL
#include <isa-l/crc.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

namespace zed {
namespace {

#if ZED_HAVE_ISAL && defined(__x86_64__)
// ISA-L's AVX-512 CRC returns with the upper halves of the vector
// registers in use; until they are cleared, every SSE instruction after it
// waits on them (the candle flames ran at half their speed).
__attribute__((target("avx"))) void clear_upper_halves() { _mm256_zeroupper(); }
const bool has_avx = __builtin_cpu_supports("avx");
#endif

// Continues `crc` over the bytes, as zlib's crc32(crc, data, size) does:
// through ISA-L where it is there, 8 to 30 times zlib's speed on a frame.
std::uint32_t crc_of(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
#if ZED_HAVE_ISAL
  const std::uint32_t c = ::crc32_gzip_refl(crc, data, static_cast<std::uint64_t>(size));
#if defined(__x86_64__)
  if (has_avx) clear_upper_halves();
#endif
  return c;
#else
  return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(size)));
#endif
}

}  // namespace

std::uint32_t frame_crc(const Frame& frame) {
  std::uint32_t c = 0;
  if (frame.is_text()) {
    c = crc_of(c, frame.text.chars.data(), frame.text.chars.size());
    c = crc_of(c, frame.text.attrs.data(), frame.text.attrs.size());
  } else {
    c = crc_of(c, frame.pixels.data(), frame.pixels.size());
  }
  return crc_of(c, frame.dac.data(), frame.dac.size());
}

FrameCrc::Way FrameCrc::fastest() { return ZED_HAVE_ISAL ? Way::whole : Way::blocks; }

FrameCrc::FrameCrc(Way way)
    : way_(way),
      join_block_(::crc32_combine_gen(static_cast<z_off_t>(block))),
      join_dac_(::crc32_combine_gen(static_cast<z_off_t>(Palette{}.size()))) {}

std::uint32_t FrameCrc::operator()(const Frame& frame) {
  if (frame.is_text()) return frame_crc(frame);
  if (way_ == Way::whole) {
    if (frame.pixels_changed || !have_pixels_crc_) {
      pixels_crc_ = crc_of(0, frame.pixels.data(), frame.pixels.size());
      have_pixels_crc_ = true;
    }
    return crc_of(pixels_crc_, frame.dac.data(), frame.dac.size());
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* now = frame.pixels.data() + b * block;
    std::uint8_t* before = last_.data() + b * block;
    if (have_last_ && std::memcmp(now, before, block) == 0) continue;
    std::memcpy(before, now, block);
    block_crc_[b] = crc_of(0, now, block);
  }
  have_last_ = true;
  uLong c = block_crc_[0];
  for (std::size_t b = 1; b < blocks; ++b) c = ::crc32_combine_op(c, block_crc_[b], join_block_);
  const uLong dac = crc_of(0, frame.dac.data(), frame.dac.size());
  return static_cast<std::uint32_t>(::crc32_combine_op(c, dac, join_dac_));
}

}  // namespace zed
