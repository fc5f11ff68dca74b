#pragma once
// The clock of a run in a window: retrace k begins k / 70.0863 s after
// start on the steady clock. Waiting sleeps; nothing spins.
#include <atomic>

#include "core/paced_clock.hpp"

namespace zed {

class RealClock final : public PacedClock {
 public:
  // stop is checked while sleeping (signal handlers set it); when it is
  // set, the clock throws QuitRequest.
  explicit RealClock(const std::atomic<bool>* stop = nullptr) : PacedClock(0.2), stop_(stop) {}

 private:
  [[nodiscard]] double now_ms() const override;
  void sleep_until(double when_ms) const override;

  const std::atomic<bool>* stop_;
};

}  // namespace zed
