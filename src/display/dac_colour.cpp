/*
 * Widens DAC entries, each three consecutive 6-bit levels in red, green, blue order, to 8-bit
 * colours, singly or as a table.
 */
#include "display/dac_colour.hpp"

namespace zed {

Rgb dac_rgb(const Palette& dac, std::uint8_t entry) {
  const std::size_t e = 3u * entry;
  return {level_to_8bit(dac[e]), level_to_8bit(dac[e + 1]), level_to_8bit(dac[e + 2])};
}

std::array<Rgb, 256> palette_rgb(const Palette& dac) {
  std::array<Rgb, 256> rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = dac_rgb(dac, static_cast<std::uint8_t>(i));
  return rgb;
}

}  // namespace zed
