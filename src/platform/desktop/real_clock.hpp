#pragma once
// The clock of a run in a window: retrace k begins k / 70.0863 s after
// start on the steady clock. Waiting sleeps; nothing spins.
#include <atomic>
#include <chrono>

#include "core/retrace_clock.hpp"

namespace zed {

class RealClock final : public RetraceClock {
 public:
  // stop is checked while sleeping (signal handlers set it); when it is
  // set, the clock throws QuitRequest.
  explicit RealClock(const std::atomic<bool>* stop = nullptr) : stop_(stop) {}

  void start() override;
  void wait_next_retrace() override;
  using RetraceClock::idle;
  void idle(double until_ms) override;
  [[nodiscard]] std::uint64_t retrace() const override { return retrace_; }
  [[nodiscard]] double ms() const override;

 private:
  using Clock = std::chrono::steady_clock;
  [[nodiscard]] Clock::time_point start_of(std::uint64_t retrace) const;
  [[nodiscard]] std::uint64_t latest_begun() const;
  void sleep_until(Clock::time_point when) const;

  const std::atomic<bool>* stop_;
  Clock::time_point start_{};
  std::uint64_t retrace_ = 0;
};

}  // namespace zed
