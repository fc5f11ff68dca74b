#pragma once
// The candle flames: hot seeds above the two candle tops of the cake and a
// filter pass that carries their heat up through screen rows 0..31, in the
// FrameBuffer itself, over the picture.
#include <array>
#include <cstdint>

#include "display/pictures.hpp"
#include "display/video_device.hpp"

namespace zed {

using FlameSeeds = std::array<std::uint8_t, 4>;

// First pixel of each four-pixel tip: columns 140..143 of row 31 and
// 179..182 of row 32, just above the candle tops.
inline constexpr std::uint16_t left_tip = 10060;
inline constexpr std::uint16_t right_tip = 10419;
inline constexpr std::uint8_t flame_rows = 32;

// The four seed values, each of our fixed source bytes OR 0x60.
FlameSeeds flame_seed();

// Entries 63..248 ramp from dark violet through red and orange to pale
// yellow; written in the order that leaves 128..130 red-to-orange.
void set_flame_palette(VideoDevice& video);
void seed_flame(FrameBuffer& fb, std::uint16_t offset, const FlameSeeds& seeds);
// b - 63 for b >= 63, else 0.
std::uint8_t heat(std::uint8_t b);
// One pass over rows first .. last - 1, in place, neighbours by offset.
void flame_step(FrameBuffer& fb, std::uint16_t first, std::uint16_t last);

}  // namespace zed
