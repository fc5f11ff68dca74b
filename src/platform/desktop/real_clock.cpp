#include "platform/desktop/real_clock.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace zed {

void RealClock::start() {
  start_ = Clock::now();
  retrace_ = 0;
  announce(0);
}

RealClock::Clock::time_point RealClock::start_of(std::uint64_t retrace) const {
  const double seconds = static_cast<double>(retrace) / retraces_per_second;
  return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::uint64_t RealClock::latest_begun() const {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  std::uint64_t k = static_cast<std::uint64_t>(std::floor(seconds * retraces_per_second));
  // Guard against rounding at the boundary: retrace k + 1 may not have begun.
  while (k > 0 && start_of(k) > Clock::now()) --k;
  return k;
}

void RealClock::sleep_until(Clock::time_point when) const {
  // One sleep, never longer than a retrace: a stop request is seen when it
  // ends, and the process wakes no more often than the retraces and the
  // song need.
  if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
  std::this_thread::sleep_until(when);
  if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
}

void RealClock::wait_next_retrace() {
  sleep_until(start_of(retrace_ + 1));
  // A late wake-up lands in the retrace that has begun by now, as a slow
  // program on the real display would.
  retrace_ = std::max(retrace_ + 1, latest_begun());
  announce(retrace_);
}

void RealClock::idle(double until_ms) {
  auto when = start_of(retrace_ + 1);
  if (until_ms < std::chrono::duration<double, std::milli>(when - start_).count()) {
    when = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(until_ms));
  }
  // A moment that has passed already still yields a little, so that a
  // condition that is late to change cannot spin a core.
  sleep_until(std::max(when, Clock::now() + std::chrono::microseconds(200)));
  const std::uint64_t k = latest_begun();
  if (k > retrace_) {
    retrace_ = k;
    announce(retrace_);
  }
}

double RealClock::ms() const { return std::chrono::duration<double, std::milli>(Clock::now() - start_).count(); }

}  // namespace zed
