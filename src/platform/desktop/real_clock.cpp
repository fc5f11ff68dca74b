#include "platform/desktop/real_clock.hpp"

#include <chrono>
#include <thread>

namespace zed {

double RealClock::now_ms() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleep_until(double when_ms) const {
  // One sleep, never longer than a retrace: a stop request is seen when it
  // ends, and the process wakes no more often than the retraces and the
  // song need.
  if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
  using Clock = std::chrono::steady_clock;
  const auto when = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(when_ms)));
  std::this_thread::sleep_until(when);
  if (stop_ != nullptr && stop_->load()) throw QuitRequest{};
}

}  // namespace zed
