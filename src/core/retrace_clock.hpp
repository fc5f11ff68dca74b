#pragma once
// The one clock of the intro, the retrace, as whatever runs the intro
// provides it, and the listener that the host hangs on it. Retrace k
// begins at k / 70.0863 s (25.175 MHz / (800 x 449)).
#include <cstdint>
#include <limits>

namespace zed {

// Thrown out of a clock call when the run must end now (window closed,
// SIGINT/SIGTERM, --quit-at). It unwinds the intro; the session that
// started the run catches it and ends the run with exit code 0 once the
// music, window and audio are shut down.
struct QuitRequest {};

// Told at the start of every retrace, before the timeline goes on. The
// frame of retrace k is what memory holds at that moment.
class RetraceListener {
 public:
  virtual ~RetraceListener() = default;
  // Called once for retrace 0 by start() and then once for each retrace
  // that begins, in order, on the intro's own thread. May throw QuitRequest.
  virtual void on_retrace(std::uint64_t retrace) = 0;
  // The first retrace after `retrace` that must be announced as it begins
  // even when memory stays as it is now: a frame that changes by itself
  // (text blinking), the end of the run. A clock that sleeps through
  // retraces in which nothing is written wakes for it at the latest.
  [[nodiscard]] virtual std::uint64_t next_due(std::uint64_t retrace) const { return retrace + 1; }
  // Called in place of on_retrace for a retrace that began while the clock
  // slept through it and is announced late, before a later one: nothing
  // was written to memory since the retrace before it, and input that
  // came meanwhile belongs to a later retrace.
  virtual void on_slept_retrace(std::uint64_t retrace) { on_retrace(retrace); }
};

class RetraceClock {
 public:
  static constexpr double retraces_per_second = 25'175'000.0 / (800.0 * 449.0);
  // When retrace k begins, in ms from the run's start.
  [[nodiscard]] static constexpr double start_ms(std::uint64_t retrace) {
    return static_cast<double>(retrace) * 1000.0 / retraces_per_second;
  }

  virtual ~RetraceClock() = default;
  // Starts the run: retrace 0 begins now and is announced to the listener.
  virtual void start() = 0;
  // Blocks until the next retrace begins (real time sleeps, virtual time
  // advances at once); its frame has been handed off when this returns.
  virtual void wait_next_retrace() = 0;
  // For busy-poll loops whose condition was not met and cannot be met
  // before `until_ms` (infinity: before the next retrace). Virtual time
  // moves on to until_ms when that falls within the current retrace (no
  // retrace begins), else to the next retrace; real time sleeps until
  // until_ms or the next retrace start, whichever comes first, handing off
  // the retrace that began meanwhile. Never spins a core.
  virtual void idle(double until_ms) = 0;
  void idle() { idle(std::numeric_limits<double>::infinity()); }
  // As idle(until_ms), for a wait on the song alone that has written
  // nothing to memory since the last retrace was announced, and whose
  // condition cannot change before quiet_ms (at or after until_ms): every
  // frame until then is that retrace's. Real time may sleep on through
  // the retraces that begin meanwhile, up to the listener's next due
  // retrace, waking early for the host's input or a stop, and then
  // announces each of them in order, late, as a late wake-up is. Virtual
  // time is as idle(until_ms).
  virtual void idle_through(double until_ms, double /*quiet_ms*/) { idle(until_ms); }
  // As wait_next_retrace, for a loop that tests its condition once at the
  // start of each retrace, writes nothing to memory between its tests, and
  // whose condition cannot change before quiet_ms (the song's, or input
  // that the host has not yet taken). Real time may sleep on to the first
  // retrace that begins at or after quiet_ms, up to the listener's next
  // due retrace, waking early for the host's input or a stop; it returns
  // at the start of a retrace, as wait_next_retrace does, having announced
  // each retrace in order, and input that woke it early is taken by the
  // next retrace to begin. Virtual time is as wait_next_retrace.
  virtual void wait_retrace_through(double /*quiet_ms*/) { wait_next_retrace(); }
  // Number of the latest retrace that has begun.
  [[nodiscard]] virtual std::uint64_t retrace() const = 0;
  // Milliseconds since start on the run's clock.
  [[nodiscard]] virtual double ms() const = 0;

  // The listener is not owned; null for none.
  void set_listener(RetraceListener* listener) { listener_ = listener; }

 protected:
  void announce(std::uint64_t retrace) {
    if (listener_ != nullptr) listener_->on_retrace(retrace);
  }
  void announce_slept(std::uint64_t retrace) {
    if (listener_ != nullptr) listener_->on_slept_retrace(retrace);
  }
  [[nodiscard]] std::uint64_t due_after(std::uint64_t retrace) const {
    return listener_ != nullptr ? listener_->next_due(retrace) : retrace + 1;
  }

 private:
  RetraceListener* listener_ = nullptr;
};

}  // namespace zed
