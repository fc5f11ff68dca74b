#include "platform/desktop/real_clock.hpp"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace zed {

// The steady clock and the sleep below are both CLOCK_MONOTONIC.
double RealClock::now_ms() const {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void RealClock::sleep_until(double when_ms) const {
  // One sleep to the moment itself, never longer than a retrace: a stop
  // request is seen when it ends, and the process wakes no more often
  // than the retraces and the song need.
  if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
  const double whole = std::floor(when_ms / 1000.0);
  timespec when{};
  when.tv_sec = static_cast<time_t>(whole);
  when.tv_nsec = static_cast<long>((when_ms - whole * 1000.0) * 1e6);
  if (when.tv_nsec >= 1'000'000'000L) when.tv_nsec = 999'999'999L;
  if (when.tv_nsec < 0) when.tv_nsec = 0;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
  }
  if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
}

}  // namespace zed
