#pragma once
// The clock of a run in a window: retrace k begins k / 70.0863 s after
// start on the steady clock. Waiting sleeps; nothing spins.
#include <atomic>

#include "core/paced_clock.hpp"

namespace zed {

// For a clock that nothing but its run's own end stops.
inline constexpr const std::atomic<bool>* no_stop = nullptr;

class RealClock final : public PacedClock {
 public:
  // stop is checked before and after every sleep (the stop signals set
  // it); once it is set, the clock throws QuitRequest. No default: every
  // user says whether a stop request reaches its clock (no_stop if none).
  explicit RealClock(const std::atomic<bool>* stop) : PacedClock(0.2), stop_(stop) {}

 private:
  [[nodiscard]] double now_ms() const override;
  void sleep_until(double when_ms) const override;

  const std::atomic<bool>* stop_;
};

}  // namespace zed
