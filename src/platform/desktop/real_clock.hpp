#pragma once
// The clock of a run in a window: retrace k begins k / 70.0863 s after
// start on the steady clock. Waiting sleeps; nothing spins.
#include <poll.h>

#include <array>
#include <atomic>
#include <functional>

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

  // Lets a wait on the song sleep through retraces: `input` is readable
  // when the window's display has sent something, `held` tells of input
  // already read that waits for the window's pump, and `stop` is readable
  // once a stop was asked for (-1: none). Without an input descriptor
  // every sleep ends at the next retrace.
  void wake_for(int input, std::function<bool()> held, int stop);

 private:
  [[nodiscard]] double now_ms() const override;
  void sleep_until(double when_ms) const override;
  bool sleep_through(double when_ms) const override;
  void check_stop() const;

  const std::atomic<bool>* stop_;
  std::array<pollfd, 2> wakers_{};
  nfds_t waker_count_ = 0;
  std::function<bool()> held_;
};

}  // namespace zed
