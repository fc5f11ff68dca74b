#include "effects/light.hpp"

#include <algorithm>

#include "effects/vector_kernels.hpp"

namespace zed {
namespace {

constexpr std::size_t gradient_size = 60290;

// falloff on 16-bit lanes without a branch: the sign mask gives |a|, and
// a low byte of 128 or more gives 127 - v < 0, which the max turns into 0.
inline std::int16_t falloff_lane(std::int16_t a) {
  const auto sign = static_cast<std::int16_t>(a >> 15);
  const auto magnitude = static_cast<std::int16_t>(((a ^ sign) - sign) & 0xFF);
  return std::max(static_cast<std::int16_t>(127 - magnitude), std::int16_t{0});
}

// Columns first..last of one row; dx0 is dx at column 0. The three
// buffers lie in different places (screen, date slot, zedoriay slot).
void light_row(std::uint8_t* __restrict out, const std::uint8_t* __restrict gx,
               const std::uint8_t* __restrict gy, int first, int last, int dx0, int dy) {
  constexpr int chunk = 16;
  int x = first;
  // Fixed-size chunks let the compiler map a chunk onto vector lanes.
  for (; x + chunk - 1 <= last; x += chunk) {
    const auto dx = static_cast<std::int16_t>(dx0 + x);
    for (int k = 0; k < chunk; ++k) {
      const int i = x + k;
      const auto a = static_cast<std::int16_t>(dx + k - static_cast<std::int8_t>(gx[i]));
      const auto b = static_cast<std::int16_t>(dy - static_cast<std::int8_t>(gy[i]));
      out[i] = static_cast<std::uint8_t>(falloff_lane(a) + falloff_lane(b));
    }
  }
  for (; x <= last; ++x) {
    const auto a = static_cast<std::int16_t>(dx0 + x - static_cast<std::int8_t>(gx[x]));
    const auto b = static_cast<std::int16_t>(dy - static_cast<std::int8_t>(gy[x]));
    out[x] = static_cast<std::uint8_t>(falloff_lane(a) + falloff_lane(b));
  }
}

// Where dx and dy both lie in -128..127 the falloff needs no more than
// bytes: the low byte of a = d - g with the sign of a (g > d) gives
// |a| mod 256, and for v < 128, 127 - v is 127 ^ v.
inline std::uint8_t falloff_byte(std::int8_t d, std::int8_t g) {
  const auto low = static_cast<std::uint8_t>(static_cast<std::uint8_t>(d) - static_cast<std::uint8_t>(g));
  const auto negative = static_cast<std::uint8_t>(g > d ? 0xFF : 0x00);
  const auto v = static_cast<std::uint8_t>((low ^ negative) - negative);
  const auto beyond = static_cast<std::uint8_t>(static_cast<std::int8_t>(v) < 0 ? 0xFF : 0x00);
  return static_cast<std::uint8_t>((v ^ 0x7F) & ~beyond);
}

void light_row_bytes(std::uint8_t* __restrict out, const std::uint8_t* __restrict gx,
                     const std::uint8_t* __restrict gy, int first, int last, int dx0, int dy) {
  constexpr int chunk = 16;
  const auto dy8 = static_cast<std::int8_t>(dy);
  int x = first;
  for (; x + chunk - 1 <= last; x += chunk) {
    const int dx = dx0 + x;
    for (int k = 0; k < chunk; ++k) {
      const int i = x + k;
      out[i] = static_cast<std::uint8_t>(falloff_byte(static_cast<std::int8_t>(dx + k), static_cast<std::int8_t>(gx[i])) +
                                         falloff_byte(dy8, static_cast<std::int8_t>(gy[i])));
    }
  }
  for (; x <= last; ++x) {
    out[x] = static_cast<std::uint8_t>(falloff_byte(static_cast<std::int8_t>(dx0 + x), static_cast<std::int8_t>(gx[x])) +
                                       falloff_byte(dy8, static_cast<std::int8_t>(gy[x])));
  }
}

}  // namespace

void set_light_palette(VideoDevice& video) {
  blacken_dac(video, 0, 255);
  for (unsigned i = 128; i <= 255; ++i) {
    const auto level = static_cast<std::uint8_t>(i >> 1);
    set_dac_entry(video, static_cast<std::uint8_t>(i), level, 0, level);
  }
}

void build_gradient_tables(PictureStore& store) {
  const std::uint8_t* __restrict logo = store.slot(Slot::name).data();
  std::uint8_t* __restrict gradient_x = store.slot(Slot::date).data();
  std::uint8_t* __restrict gradient_y = store.slot(Slot::zedoriay).data();
  // Entry j describes logo pixel j + 321: across it horizontally, then vertically.
  for (std::size_t j = 0; j < gradient_size; ++j) {
    gradient_x[j] = static_cast<std::uint8_t>((logo[j + 322] - logo[j + 320]) & 0xFF);
  }
  for (std::size_t j = 0; j < gradient_size; ++j) {
    gradient_y[j] = static_cast<std::uint8_t>((logo[j + 641] - logo[j + 1]) & 0xFF);
  }
}

std::uint8_t falloff(std::int16_t a) { return static_cast<std::uint8_t>(falloff_lane(a)); }

void render_light(VideoDevice& video, PictureStore& store, std::int16_t lx, std::int16_t ly) {
  render_light(video, store, lx, ly, best_kernel_path());
}

void render_light(VideoDevice& video, PictureStore& store, std::int16_t lx, std::int16_t ly,
                  [[maybe_unused]] KernelPath path) {
  std::uint8_t* fb = video.frame_buffer().data();
  const std::uint8_t* gradient_x = store.slot(Slot::date).data();
  const std::uint8_t* gradient_y = store.slot(Slot::zedoriay).data();
#if defined(__x86_64__) || defined(__i386__)
  if (path == KernelPath::avx2 || path == KernelPath::avx512) return render_light_avx2(fb, gradient_x, gradient_y, lx, ly);
#endif
#if defined(__wasm_simd128__)
  if (path == KernelPath::simd128) return render_light_simd128(fb, gradient_x, gradient_y, lx, ly);
#endif
  for (int y = 1; y <= 180; ++y) {
    const auto [first, last] = light_columns(y, lx, ly, light_reach);
    if (first > last) continue;
    const int dy = y - ly;
    const auto p = static_cast<std::size_t>(320 * y);
    const int dx0 = 1 - lx;
    if (dy < -128 || dy > 127) {
      light_row(fb + p, gradient_x + p, gradient_y + p, first, last, dx0, dy);
      continue;
    }
    // Bytes suffice for dx in -128..127, columns lx - 129 .. lx + 126; the
    // few columns at either end of the reach take the 16-bit lanes.
    const int bytes_first = std::max(first, lx - 129);
    const int bytes_last = std::min(last, lx + 126);
    light_row(fb + p, gradient_x + p, gradient_y + p, first, std::min(last, bytes_first - 1), dx0, dy);
    light_row_bytes(fb + p, gradient_x + p, gradient_y + p, bytes_first, bytes_last, dx0, dy);
    light_row(fb + p, gradient_x + p, gradient_y + p, std::max(first, bytes_last + 1), last, dx0, dy);
  }
}

std::uint8_t next_path_index(std::uint8_t k) {
  return k + 1u > last_path_position ? std::uint8_t{0} : static_cast<std::uint8_t>(k + 1u);
}

LightPosition next_light_position(PictureStore& store, std::uint8_t& path_index) {
  const std::uint8_t k = path_index;
  const LightPosition at{store.path_x()[k], store.path_y()[k]};
  path_index = next_path_index(k);
  return at;
}

}  // namespace zed
