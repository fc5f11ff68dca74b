// The moving light on WebAssembly's 16-byte lanes, in bytes throughout
// (ByteDistance in effects/vector_kernels.hpp says how).
#include "effects/vector_kernels.hpp"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace zed {
namespace {

constexpr std::size_t lanes = 16;

inline v128_t falloff_bytes(v128_t clamped, v128_t beyond, v128_t g) {
  const v128_t v = wasm_i8x16_add(wasm_i8x16_sub(wasm_i8x16_max(clamped, g), wasm_i8x16_min(clamped, g)), beyond);
  return wasm_u8x16_sub_sat(wasm_i8x16_splat(127), v);
}

// Columns first..last of one row, at least 16 of them; the last lanes may
// go over columns already done, which gives them the same bytes again.
void light_row(std::uint8_t* out, const std::uint8_t* gx, const std::uint8_t* gy, int first, int last,
               const ColumnDistances& dx, ByteDistance dy) {
  const v128_t dy_clamped = wasm_i8x16_splat(dy.clamped);
  const v128_t dy_beyond = wasm_i8x16_splat(static_cast<std::int8_t>(dy.beyond));
  const auto lit = [&](std::size_t x) {
    wasm_v128_store(out + x, wasm_i8x16_add(falloff_bytes(wasm_v128_load(dx.clamped.data() + x),
                                                          wasm_v128_load(dx.beyond.data() + x), wasm_v128_load(gx + x)),
                                            falloff_bytes(dy_clamped, dy_beyond, wasm_v128_load(gy + x))));
  };
  const auto end = static_cast<std::size_t>(last) + 1;
  auto x = static_cast<std::size_t>(first);
  for (; x + lanes <= end; x += lanes) lit(x);
  if (x < end) lit(end - lanes);
}

}  // namespace

void render_light_simd128(std::uint8_t* fb, const std::uint8_t* gradient_x, const std::uint8_t* gradient_y, int lx,
                          int ly) {
  light_frame<lanes>(fb, gradient_x, gradient_y, lx, ly, light_row);
}

}  // namespace zed

#endif
