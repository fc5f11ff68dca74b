#pragma once
// The colours a DAC shows: each 6-bit level as an 8-bit one, and a whole
// Palette as 256 RGB colours, for every host that draws a frame.
#include <array>
#include <cstdint>

#include "core/frame.hpp"

namespace zed {

// 6-bit DAC level to 8 bits: (v x 255 + 31) / 63, 0 -> 0 and 63 -> 255;
// bits above the low six are ignored, as the DAC keeps only those.
constexpr std::uint8_t level_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(v & 0x3Fu) * 255u + 31u) / 63u);
}

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 8-bit colour of DAC entry `entry`.
Rgb dac_rgb(const Palette& dac, std::uint8_t entry);
// All 256 entries.
std::array<Rgb, 256> palette_rgb(const Palette& dac);
// As a 0x00RRGGBB word.
constexpr std::uint32_t xrgb(Rgb c) {
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

}  // namespace zed
