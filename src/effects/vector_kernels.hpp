#pragma once
// The wide-vector forms of the light and ripple loops, each in a file of
// its own and built for its instruction set only; the kernels' own files
// choose between them and the baseline loops (effects/kernel_path.hpp).
#include <algorithm>
#include <cstdint>

namespace zed {

// The columns render_light visits in row y (1..180) with the light at
// (lx, ly); first > last where it visits none.
struct LightColumns {
  int first = 0;
  int last = -1;
};

inline LightColumns light_columns(int y, int lx, int ly, int reach) {
  const int dy = y - ly;
  if (dy < -reach || dy > reach) return {};
  // dx = (x + 1) - lx lies within the reach for x in lx - reach - 1 ..
  // lx + reach - 1; column 0 of row 1 is never visited, nor column 319.
  return {std::max(y == 1 ? 1 : 0, lx - reach - 1), std::min(318, lx + reach - 1)};
}

#if defined(__x86_64__) || defined(__i386__)
// Rows 1..180 of a frame: fb, gradient_x and gradient_y at their first byte.
void render_light_avx2(std::uint8_t* fb, const std::uint8_t* gradient_x, const std::uint8_t* gradient_y, int lx,
                       int ly);
// One wave step and frame without the exchange: cur, prev and src at slot
// byte 0, cur_lead the window offset of cur's slot byte 0.
void ripple_step_avx2(const std::uint8_t* cur, std::uint16_t cur_lead, std::uint8_t* prev, const std::uint8_t* src,
                      std::uint8_t* fb);
#endif

}  // namespace zed
