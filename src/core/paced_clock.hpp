#pragma once
// A retrace clock on a time source that runs by itself (the steady clock,
// a page's audio clock): retrace k begins k / 70.0863 s after start. A
// wait sleeps until the next retrace begins; a late wake-up lands in the
// retrace that has begun by then, as a slow program on the real display
// would. The host gives the time source and the sleep.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/retrace_clock.hpp"

namespace zed {

class PacedClock : public RetraceClock {
 public:
  void start() override {
    start_ = now_ms();
    retrace_ = 0;
    announce(0);
  }

  void wait_next_retrace() override {
    sleep_until(start_ms_of(retrace_ + 1));
    retrace_ = std::max(retrace_ + 1, latest_begun());
    announce(retrace_);
  }

  // Sleeps until until_ms or the next retrace, whichever comes first; a
  // moment that has passed already still yields least_idle_ms, so that a
  // condition that is late to change cannot spin a core.
  using RetraceClock::idle;
  void idle(double until_ms) override {
    const double next = start_ms_of(retrace_ + 1);
    sleep_until(std::max(std::min(next, start_ + until_ms), now_ms() + least_idle_ms_));
    const std::uint64_t k = latest_begun();
    if (k > retrace_) {
      retrace_ = k;
      announce(retrace_);
    }
  }

  // Where the host can sleep on through retraces (sleep_through), sleeps
  // until quiet_ms or the next due retrace, whichever comes first, and
  // announces every retrace begun meanwhile, all but the latest as slept
  // through (the latest takes the host's input). Woken early within the
  // retrace it began in (input arrived), it sleeps as idle does, so that
  // the retrace that takes the input comes at its time.
  void idle_through(double until_ms, double quiet_ms) override {
    const std::uint64_t due = sleep_bound();
    const double end = std::min(start_ + quiet_ms, start_ms_of(due));
    if (!std::isfinite(quiet_ms) || end <= start_ms_of(retrace_ + 1) || !sleep_through(end)) {
      idle(until_ms);
      return;
    }
    const std::uint64_t k = latest_begun();
    if (k == retrace_) {
      idle(until_ms);
      return;
    }
    announce_to(k);
  }

  // Where the host can sleep on through retraces, sleeps to the start of
  // the first retrace at or after quiet_ms, or the next due one, whichever
  // comes first; the retraces before it are announced as slept through.
  // Woken early (input arrived), it announces those begun so far as slept
  // through and sleeps on to the next retrace start, which takes the
  // input, as a loop that woke at every retrace would.
  void wait_retrace_through(double quiet_ms) override {
    const std::uint64_t due = sleep_bound();
    const std::uint64_t to = std::min(due, first_at_or_after(quiet_ms, due));
    if (!std::isfinite(quiet_ms) || to <= retrace_ + 1 || !sleep_through(start_ms_of(to))) {
      wait_next_retrace();
      return;
    }
    std::uint64_t k = latest_begun();
    if (k < to) {
      while (retrace_ < k) announce_slept(++retrace_);
      sleep_until(start_ms_of(k + 1));
      k = std::max(k + 1, latest_begun());
    }
    announce_to(k);
  }

  [[nodiscard]] std::uint64_t retrace() const override { return retrace_; }
  [[nodiscard]] double ms() const override { return now_ms() - start_; }

 protected:
  explicit PacedClock(double least_idle_ms) : least_idle_ms_(least_idle_ms) {}
  // The time source, in ms from any fixed origin.
  [[nodiscard]] virtual double now_ms() const = 0;
  // Returns at when_ms of the time source or soon after; may throw
  // QuitRequest.
  virtual void sleep_until(double when_ms) const = 0;
  // As sleep_until, past retrace starts, but returning as soon as the
  // host has input for a retrace to take. False, sleeping not at all,
  // where the host cannot tell of its input.
  virtual bool sleep_through(double /*when_ms*/) const { return false; }

 private:
  [[nodiscard]] double start_ms_of(std::uint64_t retrace) const {
    return start_ + start_ms(retrace);
  }
  [[nodiscard]] std::uint64_t latest_begun() const {
    const double now = now_ms();
    auto k = static_cast<std::uint64_t>(std::floor(std::max(0.0, now - start_) * retraces_per_second / 1000.0));
    // Rounding at the boundary: retrace k may not have begun yet, or k + 1
    // may have.
    while (k > 0 && start_ms_of(k) > now) --k;
    while (start_ms_of(k + 1) <= now) ++k;
    return k;
  }

  // The latest retrace a sleep through may end at: the listener's next
  // due one, and at most most_slept_through on.
  [[nodiscard]] std::uint64_t sleep_bound() const {
    return std::clamp(due_after(retrace_), retrace_ + 1, retrace_ + most_slept_through);
  }
  // Announces the retraces up to k, after a sleep through: those before k
  // as slept through, k as come at its time (it takes the host's input).
  void announce_to(std::uint64_t k) {
    while (retrace_ + 1 < k) announce_slept(++retrace_);
    retrace_ = k;
    announce(retrace_);
  }

  // The first retrace to begin at or after ms (from start), or `beyond`
  // when that is no earlier.
  [[nodiscard]] std::uint64_t first_at_or_after(double ms, std::uint64_t beyond) const {
    const double at = std::ceil(std::max(0.0, ms) * retraces_per_second / 1000.0);
    if (!(at < static_cast<double>(beyond))) return beyond;
    auto k = static_cast<std::uint64_t>(at);
    while (k > 0 && start_ms_of(k - 1) >= start_ + ms) --k;
    while (start_ms_of(k) < start_ + ms) ++k;
    return std::min(k, beyond);
  }

  // Half a second: the host's own doings between events (a screen saver
  // held off) need a retrace now and then.
  static constexpr std::uint64_t most_slept_through = 35;

  double least_idle_ms_;
  double start_ = 0.0;
  std::uint64_t retrace_ = 0;
};

}  // namespace zed
