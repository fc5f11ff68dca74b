#pragma once
// The instruction sets the light and ripple kernels are built for. Every
// path gives exactly the bytes of the plain loops; the fastest one the
// processor runs is chosen once, on first use, and the scenes take it.
// Tests and benchmarks name a path to run each one.
#include <cstdint>
#include <span>

namespace zed {

enum class KernelPath : std::uint8_t {
  baseline,  // the build's own target: SSE2 on x86-64
  avx2,      // 32-byte lanes, where the processor has AVX2
  avx512,    // 64-byte lanes and byte permutes, where it has AVX-512 BW and VBMI (the light: as avx2)
  simd128,   // WebAssembly's 16-byte lanes, where the build targets them
};

// The fastest path this processor runs.
KernelPath best_kernel_path();
// Every path this processor runs, baseline first.
std::span<const KernelPath> runnable_kernel_paths();
const char* kernel_path_name(KernelPath path);

}  // namespace zed
