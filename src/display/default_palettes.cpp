#include "display/default_palettes.hpp"

namespace zed {
namespace {

void set(Palette& p, int entry, int r, int g, int b) {
  const auto e = static_cast<std::size_t>(entry) * 3;
  p[e] = static_cast<std::uint8_t>(r);
  p[e + 1] = static_cast<std::uint8_t>(g);
  p[e + 2] = static_cast<std::uint8_t>(b);
}

// An EGA colour number: bits 2/1/0 give red/green/blue at 2/3, bits 5/4/3
// add 1/3 of red/green/blue.
void set_ega(Palette& p, int entry, int ega) {
  auto level = [ega](int hi, int lo) { return ((ega >> hi) & 1) * 42 + ((ega >> lo) & 1) * 21; };
  set(p, entry, level(2, 5), level(1, 4), level(0, 3));
}

Palette make_graphics() {
  Palette p{};
  // The 16 CGA colours: the EGA colours of the text attributes.
  static constexpr int cga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) set_ega(p, i, cga[i]);
  static constexpr int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(p, 16 + i, greys[i], greys[i], greys[i]);
  // Five levels per block, from the block's minimum to its maximum.
  static constexpr int blocks[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  int entry = 32;
  for (const auto& l : blocks) {
    // The hue circle: blue, magenta, red, yellow, green, cyan and back.
    for (int k = 0; k < 24; ++k) {
      const int phase = k / 4;
      const int step = k % 4;
      int r = 0, g = 0, b = 0;
      switch (phase) {
        case 0: r = l[step]; g = l[0]; b = l[4]; break;
        case 1: r = l[4]; g = l[0]; b = l[4 - step]; break;
        case 2: r = l[4]; g = l[step]; b = l[0]; break;
        case 3: r = l[4 - step]; g = l[4]; b = l[0]; break;
        case 4: r = l[0]; g = l[4]; b = l[step]; break;
        default: r = l[0]; g = l[4 - step]; b = l[4]; break;
      }
      set(p, entry++, r, g, b);
    }
  }
  return p;  // entries 248..255 stay black
}

Palette make_text() {
  Palette p{};
  for (int i = 0; i < 64; ++i) set_ega(p, i, i);
  return p;
}

}  // namespace

const Palette& default_graphics_palette() {
  static const Palette p = make_graphics();
  return p;
}

const Palette& default_text_palette() {
  static const Palette p = make_text();
  return p;
}

std::uint8_t text_colour_entry(std::uint8_t colour) {
  static constexpr std::uint8_t entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  return entries[colour & 0x0Fu];
}

}  // namespace zed
