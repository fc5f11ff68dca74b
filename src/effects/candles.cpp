#include "effects/candles.hpp"

namespace zed {
namespace {

constexpr std::uint8_t flame_floor = 63;

// Our four source bytes. Seeds above 0xF8 would show the cake's own
// colours of entries 249..255 at the tips, so the hot middle pair stays at
// 0xF8, and the outer pair is a little cooler so that the flame tapers:
// it stands 17 rows tall (up to row 14 over the left candle, within the 32
// rows the filter covers), orange at the foot and fading through red to
// violet at the tip, about three times as tall as the candle is wide.
constexpr FlameSeeds flame_source_bytes = {0x88, 0xF8, 0xF8, 0x88};

inline std::uint8_t heat_lane(std::uint8_t b) {
  return b >= flame_floor ? static_cast<std::uint8_t>(b - flame_floor) : std::uint8_t{0};
}

// The new value of pixel p, or its old one. Every neighbour lies after p,
// so reading in place sees the frame as it was before the pass.
inline std::uint8_t flame_pixel(std::uint8_t self, std::uint8_t below_left, std::uint8_t below,
                                std::uint8_t below_right, std::uint8_t two_below) {
  const auto s = static_cast<std::uint16_t>(heat_lane(below_left) + heat_lane(below) + heat_lane(below_right) +
                                            heat_lane(two_below));
  const auto v = static_cast<std::uint16_t>(s >> 2);
  const bool hot = below >= flame_floor && v > 4;
  return hot ? static_cast<std::uint8_t>(v + 59u) : self;
}

}  // namespace

FlameSeeds flame_seed() {
  FlameSeeds seeds{};
  for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = static_cast<std::uint8_t>(flame_source_bytes[i] | 0x60u);
  return seeds;
}

void set_flame_palette(VideoDevice& video) {
  for (unsigned i = 63; i <= 130; ++i) {
    const unsigned red = i - 63 < 63 ? i - 63 : 63;
    set_dac_entry(video, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(red), 0, 20);
  }
  for (unsigned t = 0; t <= 120; ++t) {
    set_dac_entry(video, static_cast<std::uint8_t>(248 - t), 63, static_cast<std::uint8_t>((121 - t) >> 1),
                  static_cast<std::uint8_t>((121 - t) >> 3));
  }
}

void seed_flame(FrameBuffer& fb, std::uint16_t offset, const FlameSeeds& seeds) {
  for (std::size_t i = 0; i < seeds.size(); ++i) fb[static_cast<std::uint16_t>(offset + i)] = seeds[i];
}

std::uint8_t heat(std::uint8_t b) { return heat_lane(b); }

void flame_step(FrameBuffer& fb, std::uint16_t first, std::uint16_t last) {
  const std::uint32_t begin = 320u * first;
  const std::uint32_t end = 320u * last;
  std::uint8_t* px = fb.data();
  // Where no neighbour passes the end of the buffer, plain pointers; a
  // single pointer keeps the in-place reads visible to the compiler.
  const std::uint32_t plain_end = end + 640u <= FrameBuffer::size ? end : begin;
  std::uint32_t p = begin;
  constexpr std::uint32_t chunk = 32;
  for (; p + chunk <= plain_end; p += chunk) {
    for (std::uint32_t k = p; k < p + chunk; ++k) {
      px[k] = flame_pixel(px[k], px[k + 319], px[k + 320], px[k + 321], px[k + 640]);
    }
  }
  for (; p < plain_end; ++p) px[p] = flame_pixel(px[p], px[p + 319], px[p + 320], px[p + 321], px[p + 640]);
  for (; p < end; ++p) {
    const auto q = static_cast<std::uint16_t>(p);
    fb[q] = flame_pixel(fb[q], fb[static_cast<std::uint16_t>(q + 319u)], fb[static_cast<std::uint16_t>(q + 320u)],
                        fb[static_cast<std::uint16_t>(q + 321u)], fb[static_cast<std::uint16_t>(q + 640u)]);
  }
}

}  // namespace zed
