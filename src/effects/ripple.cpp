#include "effects/ripple.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "effects/light.hpp"
#include "effects/vector_kernels.hpp"

namespace zed {
namespace {

constexpr std::uint16_t last_pixel = 63680;

// Eight bytes, the lowest first, whatever the machine's byte order.
inline void store_le64(std::uint8_t* to, std::uint64_t eight) {
  if constexpr (std::endian::native != std::endian::little) eight = __builtin_bswap64(eight);
  std::memcpy(to, &eight, sizeof eight);
}

// Window offset of slot byte 0.
std::uint16_t lead(Slot s) { return static_cast<std::uint16_t>(PictureStore::window_lead[PictureStore::index(s)]); }

// Whether the 16 shifts are one value, read as four 64-bit words.
inline bool all_alike(const std::uint16_t* shifts) {
  std::uint64_t w[4];
  std::memcpy(w, shifts, sizeof w);
  const std::uint64_t first = w[0] & 0xFFFFu;
  const std::uint64_t spread = first * 0x0001000100010001u;
  return ((w[0] ^ spread) | (w[1] ^ spread) | (w[2] ^ spread) | (w[3] ^ spread)) == 0;
}

// Whether n bytes from at are all 0, read eight at a time (n a multiple
// of 8).
inline bool all_zero(const std::uint8_t* at, std::size_t n) {
  std::uint64_t any = 0;
  for (std::size_t k = 0; k < n; k += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, at + k, sizeof eight);
    any |= eight;
  }
  return any == 0;
}

// Pixels first..last (first >= 320): every neighbour is a byte of its own
// slot there, and each pixel touches only its own bytes of prev and of the
// screen, so the order of visiting does not matter and plain pointers do.
void ripple_rows(const std::uint8_t* __restrict cur, std::uint8_t* __restrict prev,
                 const std::uint8_t* __restrict src, std::uint8_t* __restrict fb, std::uint32_t first,
                 std::uint32_t last) {
  // The wave runs on vector lanes over a chunk, leaving each pixel's
  // shift; the refraction follows by itself, a copy where a run of pixels
  // shares one shift, else a gather that assembles eight pixels per store.
  constexpr int chunk = 256;
  constexpr int block = 16;
  std::uint16_t shift[chunk];
  std::uint32_t i = first;
  for (; i + chunk - 1 <= last; i += chunk) {
    const std::uint8_t* c = cur + i;
    std::uint8_t* p = prev + i;
    // Still water, where every neighbour and previous height of the chunk
    // is 0, stays 0 and shows the source unshifted.
    if (all_zero(c - 320, chunk) && all_zero(c - 8, chunk + 16) && all_zero(c + 320, chunk) && all_zero(p, chunk)) {
      std::memcpy(fb + i, src + i, chunk);
      continue;
    }
    for (int k = 0; k < chunk; ++k) {
      // 16-bit lanes: the sum of four bytes and the signed difference fit.
      const auto sum = static_cast<std::uint16_t>(c[k + 320] + c[k - 320] + c[k - 1] + c[k + 1]);
      const auto d = static_cast<std::int16_t>(static_cast<std::int16_t>(sum >> 1) - static_cast<std::int16_t>(p[k]));
      const auto v = std::max(d, std::int16_t{0});
      p[k] = static_cast<std::uint8_t>(v & 0xFF);
      shift[k] = static_cast<std::uint16_t>(v);
    }
    const std::uint8_t* s = src + i;
    std::uint8_t* f = fb + i;
    for (int k = 0; k < chunk; k += block) {
      // Calm water shifts a whole run of pixels alike (most of the field,
      // most of the time): then the run is one copy.
      if (all_alike(shift + k)) {
        std::memcpy(f + k, s + k + shift[k], block);
        continue;
      }
      for (int e = k; e < k + block; e += 8) {
        const std::uint8_t* at = s + e;
        std::uint64_t eight = 0;
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) eight |= std::uint64_t{at[b + shift[e + b]]} << (8 * b);
        store_le64(f + e, eight);
      }
    }
  }
  for (; i <= last; ++i) {
    const auto s = static_cast<std::uint16_t>(cur[i + 320] + cur[i - 320] + cur[i - 1] + cur[i + 1]);
    const auto v = static_cast<std::uint16_t>(std::max(s / 2 - prev[i], 0));
    prev[i] = static_cast<std::uint8_t>(v & 0xFFu);
    fb[i] = src[i + v];
  }
}

}  // namespace

void set_ripple_palette(VideoDevice& video) {
  blacken_dac(video, 0, 255);
  for (unsigned i = 128; i <= 255; ++i) {
    const auto level = static_cast<std::uint8_t>(i >> 1);
    set_dac_entry(video, static_cast<std::uint8_t>(i), 0, level, level);
  }
}

void ripple_step(VideoDevice& video, PictureStore& store, RippleFields& fields) {
  ripple_step(video, store, fields, best_kernel_path());
}

void ripple_step(VideoDevice& video, PictureStore& store, RippleFields& fields, [[maybe_unused]] KernelPath path) {
  FrameBuffer& fb = video.frame_buffer();
  VectorRippleStep* vector_step = nullptr;
#if defined(__x86_64__) || defined(__i386__)
  if (path == KernelPath::avx2) vector_step = &ripple_step_avx2;
  if (path == KernelPath::avx512) vector_step = &ripple_step_avx512;
#endif
#if defined(__wasm_simd128__)
  if (path == KernelPath::simd128) vector_step = &ripple_step_simd128;
#endif
  if (vector_step != nullptr) {
    vector_step(store.slot(fields.current).data(), lead(fields.current), store.slot(fields.previous).data(),
                store.slot(Slot::name).data(), fb.data());
    std::swap(fields.current, fields.previous);
    return;
  }
  // Rows 1..198 first: the step runs downwards, and row 0 of the date
  // field reads, above itself, bytes of the zedoriay slot that this very
  // step has already rewritten.
  ripple_rows(store.slot(fields.current).data(), store.slot(fields.previous).data(), store.slot(Slot::name).data(),
              fb.data(), 320, last_pixel);
  const SlotWindow cur = store.window(fields.current);
  const SlotWindow prev = store.window(fields.previous);
  const SlotWindow src = store.window(Slot::name);
  const std::uint16_t c = lead(fields.current);
  const std::uint16_t p = lead(fields.previous);
  const std::uint16_t r = lead(Slot::name);
  for (std::uint16_t i = 319; i >= 1; --i) {
    const auto at = [](std::uint16_t base, int d) { return static_cast<std::uint16_t>(base + d); };
    const std::uint16_t ci = at(c, i);
    const auto s = static_cast<std::uint16_t>(
        (cur[at(ci, 320)] + cur[at(ci, -320)] + cur[at(ci, -1)] + cur[at(ci, 1)]) >> 1);
    const std::uint16_t pi = at(p, i);
    const auto v = static_cast<std::uint16_t>(std::max(s - prev[pi], 0));
    prev[pi] = static_cast<std::uint8_t>(v & 0xFFu);
    fb[i] = src[at(at(r, i), v)];
  }
  std::swap(fields.current, fields.previous);
}

void stamp_cross(PictureStore& store, std::uint8_t x, std::uint8_t y) {
  const SlotWindow field = store.window(Slot::date);
  auto q = static_cast<std::uint16_t>(320u * y);
  q = static_cast<std::uint16_t>(q + x);
  const auto o = static_cast<std::uint16_t>(q + lead(Slot::date));
  // Row y - 1: x + 1, x + 2; row y: x - 2, x - 1, x + 1, x + 2; row y + 1: x - 1, x.
  static constexpr int pattern[] = {-319, -318, -2, -1, 1, 2, 319, 320};
  for (const int d : pattern) field[static_cast<std::uint16_t>(o + d)] = stamp_height;
}

void ripple_disturb(PictureStore& store, std::uint8_t& path_index) {
  // Path entry m is block byte m of path_x and block byte 160 + m of
  // path_y. Past the 160 entries (m up to 177) this reads on into path_y
  // and then into the date slot's first bytes, the current heights there.
  const auto path = store.block();
  const auto px = [&](std::uint8_t m) { return path[m]; };
  const auto py = [&](std::uint8_t m) { return path[PictureStore::path_table_size + m]; };
  const std::uint8_t k = path_index;
  stamp_cross(store, px(k), py(k));
  stamp_cross(store, py(k), px(k));
  path_index = next_path_index(k);
  const auto m = static_cast<std::uint8_t>(path_index ^ 32u);
  stamp_cross(store, py(m), px(m));
  stamp_cross(store, px(m), py(m));
}

}  // namespace zed
