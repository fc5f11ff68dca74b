#pragma once
// The clock of headless runs and recordings: time advances only when the
// intro waits, so every run is the same on every machine.
#include "core/retrace_clock.hpp"

namespace zed {

class VirtualClock final : public RetraceClock {
 public:
  void start() override;
  void wait_next_retrace() override;
  using RetraceClock::idle;
  void idle(double until_ms) override;
  [[nodiscard]] std::uint64_t retrace() const override { return retrace_; }
  [[nodiscard]] double ms() const override;

 private:
  std::uint64_t retrace_ = 0;
  double moved_to_ms_ = 0.0;  // a moment within the current retrace that idle moved on to
};

}  // namespace zed
