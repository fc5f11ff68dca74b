#include "platform/desktop/real_clock.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <utility>

namespace zed {

// The steady clock and the sleep below are both CLOCK_MONOTONIC.
double RealClock::now_ms() const {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void RealClock::check_stop() const {
  if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
}

void RealClock::wake_for(int input, std::function<bool()> held, int stop) {
  waker_count_ = 0;
  held_ = std::move(held);
  if (input < 0) return;
  wakers_[waker_count_++] = pollfd{input, POLLIN, 0};
  if (stop >= 0) wakers_[waker_count_++] = pollfd{stop, POLLIN, 0};
}

bool RealClock::sleep_through(double when_ms) const {
  if (waker_count_ == 0) return false;
  check_stop();
  if (held_ && held_()) return true;
  auto wakers = wakers_;
  for (;;) {
    const double left = when_ms - now_ms();
    if (left <= 0.0) break;
    const double whole = std::floor(left / 1000.0);
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(whole);
    wait.tv_nsec = std::clamp(static_cast<long>((left - whole * 1000.0) * 1e6), 0L, 999'999'999L);
    const int ready = ::ppoll(wakers.data(), waker_count_, &wait, nullptr);
    check_stop();
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) break;
  }
  return true;
}

void RealClock::sleep_until(double when_ms) const {
  // One sleep to the moment itself, never longer than a retrace: a stop
  // request is seen when it ends, and the process wakes no more often
  // than the retraces and the song need.
  check_stop();
  const double whole = std::floor(when_ms / 1000.0);
  timespec when{};
  when.tv_sec = static_cast<time_t>(whole);
  when.tv_nsec = static_cast<long>((when_ms - whole * 1000.0) * 1e6);
  if (when.tv_nsec >= 1'000'000'000L) when.tv_nsec = 999'999'999L;
  if (when.tv_nsec < 0) when.tv_nsec = 0;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    check_stop();
  }
  check_stop();
}

}  // namespace zed
