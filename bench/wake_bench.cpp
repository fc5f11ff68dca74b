// What this machine charges a thread for waking at the retrace rate, the
// floor under every real-time run whatever it then does: a thread that
// sleeps in one absolute clock_nanosleep per retrace (70.086 a second, as
// the window's clock does) and does nothing else, and one that also writes
// a byte to a peer thread blocked on a socket at each wake, as a picture
// sent to the X server or sound handed to the sound server wakes the
// server. The time is the waking thread's own CPU per wake (the peer's is
// not in it), which is what GNU time and /proc/PID/schedstat count for a
// run; bench/window_cpu.sh runs these beside its runs and prints what our
// run's wakes cost at this price.
// Run: build/zedoriay_bench --benchmark_filter=wake
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <thread>

namespace zed {
namespace {

constexpr long retrace_ns = 14'268'150;  // 1 / 70.086 Hz

void next_retrace(timespec& at) {
  at.tv_nsec += retrace_ns;
  if (at.tv_nsec >= 1'000'000'000L) {
    at.tv_nsec -= 1'000'000'000L;
    ++at.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

void BM_wake_at_retrace_rate(benchmark::State& state) {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  for (auto _ : state) next_retrace(at);
}

void BM_wake_at_retrace_rate_waking_a_peer(benchmark::State& state) {
  std::array<int, 2> ends{};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::thread peer([end = ends[1]] {
    std::array<char, 64> got{};
    while (read(end, got.data(), got.size()) > 0) {
    }
  });
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  const char byte = 0;
  for (auto _ : state) {
    next_retrace(at);
    benchmark::DoNotOptimize(write(ends[0], &byte, 1));
  }
  close(ends[0]);  // the peer reads the end of the stream and leaves
  peer.join();
  close(ends[1]);
}

// Four seconds each; the CPU time per iteration is the cost of a wake.
BENCHMARK(BM_wake_at_retrace_rate)->Iterations(280)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_wake_at_retrace_rate_waking_a_peer)->Iterations(280)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zed
