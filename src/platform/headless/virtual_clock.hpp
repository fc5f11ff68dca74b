#pragma once
// The clock of headless runs and recordings: time advances only when the
// intro waits, so every run is the same on every machine.
#include "core/retrace_clock.hpp"

namespace zed {

class VirtualClock final : public RetraceClock {
 public:
  void start() override;
  void wait_next_retrace() override;
  void idle() override { wait_next_retrace(); }
  [[nodiscard]] std::uint64_t retrace() const override { return retrace_; }
  [[nodiscard]] double ms() const override;

 private:
  std::uint64_t retrace_ = 0;
};

}  // namespace zed
