/*
 * Computes a table-driven CRC-32 and chains it over the parts of a frame, so the result equals one
 * checksum over those bytes laid end to end.
 */
#include "platform/media/frame_crc.hpp"

#include <array>

namespace zed {

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // This undoes the inversion that ended the previous call, so a running value continues; empty
  // data returns crc unchanged.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t frame_crc(const Frame& frame) {
  std::uint32_t c = 0;
  if (frame.is_text()) {
    c = crc32(c, frame.text.chars.data(), frame.text.chars.size());
    c = crc32(c, frame.text.attrs.data(), frame.text.attrs.size());
  } else {
    c = crc32(c, frame.pixels.data(), frame.pixels.size());
  }
  return crc32(c, frame.dac.data(), frame.dac.size());
}

}  // namespace zed
