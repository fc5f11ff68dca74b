#pragma once
// Snapshots as PNG files: graphics frames as 8-bit indexed images whose
// palette is the DAC in 8-bit levels, text frames as RGB images.
#include <string>

#include "platform/frame.hpp"

namespace zed {

// 6-bit DAC level to 8 bits: (v x 255 + 31) / 63.
constexpr std::uint8_t level_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(v & 0x3Fu) * 255u + 31u) / 63u);
}

// Returns an empty string on success, else a one-line reason.
std::string write_png(const std::string& path, const Frame& frame);

}  // namespace zed
