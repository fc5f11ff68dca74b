#pragma once
// The retrace clock of a page played in real time: retrace k begins
// k / 70.0863 s after start on the page's time source, which is the audio
// context's output clock while sound plays and performance.now() otherwise
// (the page keeps the two continuous). Waiting yields to the browser
// (Asyncify), so the intro's straight-line timeline never blocks the page.
#include "core/paced_clock.hpp"

namespace zed {

// A moment already past still yields one timer tick.
class BrowserClock final : public PacedClock {
 public:
  BrowserClock() : PacedClock(1.0) {}

 private:
  [[nodiscard]] double now_ms() const override;
  // One timer to the moment at a time, rounded up to the timer's
  // millisecond: every wake-up of the page costs more than the retrace's
  // own work.
  void sleep_until(double when_ms) const override;
};

// The page's time source, in ms.
double page_now_ms();

}  // namespace zed
