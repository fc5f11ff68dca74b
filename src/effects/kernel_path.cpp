#include "effects/kernel_path.hpp"

#include <array>

namespace zed {
namespace {

struct Runnable {
  std::array<KernelPath, 3> paths{KernelPath::baseline};
  std::size_t count = 1;
};

Runnable detect() {
  Runnable r;
#if defined(__x86_64__) || defined(__i386__)
  // Safe to ask during static initialisation too (the tests list the paths
  // then); AVX2 counts only where the system also saves the 32-byte
  // registers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) r.paths[r.count++] = KernelPath::avx2;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi")) {
    r.paths[r.count++] = KernelPath::avx512;
  }
#endif
#if defined(__wasm_simd128__)
  // A module built with these lanes does not load where they are missing.
  r.paths[r.count++] = KernelPath::simd128;
#endif
  return r;
}

const Runnable& runnable() {
  static const Runnable r = detect();
  return r;
}

}  // namespace

KernelPath best_kernel_path() { return runnable().paths[runnable().count - 1]; }

std::span<const KernelPath> runnable_kernel_paths() { return {runnable().paths.data(), runnable().count}; }

const char* kernel_path_name(KernelPath path) {
  switch (path) {
    case KernelPath::baseline: return "baseline";
    case KernelPath::avx2: return "avx2";
    case KernelPath::avx512: return "avx512";
    case KernelPath::simd128: return "simd128";
  }
  return "?";
}

}  // namespace zed
