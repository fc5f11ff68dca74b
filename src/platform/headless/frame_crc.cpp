#include "platform/headless/frame_crc.hpp"

#include <zlib.h>

#include <cstring>

namespace zed {
namespace {

uLong crc_of(uLong crc, const std::uint8_t* data, std::size_t size) {
  return ::crc32(crc, data, static_cast<uInt>(size));
}

}  // namespace

std::uint32_t frame_crc(const Frame& frame) {
  uLong c = ::crc32(0L, Z_NULL, 0);
  if (frame.is_text()) {
    c = crc_of(c, frame.text.chars.data(), frame.text.chars.size());
    c = crc_of(c, frame.text.attrs.data(), frame.text.attrs.size());
  } else {
    c = crc_of(c, frame.pixels.data(), frame.pixels.size());
  }
  return static_cast<std::uint32_t>(crc_of(c, frame.dac.data(), frame.dac.size()));
}

FrameCrc::FrameCrc()
    : join_block_(::crc32_combine_gen(static_cast<z_off_t>(block))),
      join_dac_(::crc32_combine_gen(static_cast<z_off_t>(Palette{}.size()))) {}

std::uint32_t FrameCrc::operator()(const Frame& frame) {
  if (frame.is_text()) return frame_crc(frame);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* now = frame.pixels.data() + b * block;
    std::uint8_t* before = last_.data() + b * block;
    if (have_last_ && std::memcmp(now, before, block) == 0) continue;
    std::memcpy(before, now, block);
    block_crc_[b] = crc_of(0L, now, block);
  }
  have_last_ = true;
  uLong c = block_crc_[0];
  for (std::size_t b = 1; b < blocks; ++b) c = ::crc32_combine_op(c, block_crc_[b], join_block_);
  const uLong dac = crc_of(0L, frame.dac.data(), frame.dac.size());
  return static_cast<std::uint32_t>(::crc32_combine_op(c, dac, join_dac_));
}

}  // namespace zed
