#pragma once
// The retrace clock of a page played in real time: retrace k begins
// k / 70.0863 s after start on the page's time source, which is the audio
// context's output clock while sound plays and performance.now() otherwise
// (the page keeps the two continuous). Waiting yields to the browser
// (Asyncify), so the intro's straight-line timeline never blocks the page.
#include <cstdint>

#include "core/retrace_clock.hpp"

namespace zed {

class BrowserClock final : public RetraceClock {
 public:
  void start() override;
  void wait_next_retrace() override;
  using RetraceClock::idle;
  void idle(double until_ms) override;
  [[nodiscard]] std::uint64_t retrace() const override { return retrace_; }
  [[nodiscard]] double ms() const override;

 private:
  [[nodiscard]] double start_ms_of(std::uint64_t retrace) const;
  [[nodiscard]] std::uint64_t latest_begun() const;
  void sleep_until(double page_ms) const;

  double start_ = 0.0;
  std::uint64_t retrace_ = 0;
};

// Milliseconds on the page's time source (never goes back).
double page_now_ms();

}  // namespace zed
