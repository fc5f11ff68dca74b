#pragma once
// Which sample of an output's stream is leaving the speaker, for an
// output that plays from a thread of its own. The output fills the buffer
// after the one it is playing, so the first sample of a pull is heard
// about one buffer later, and the ear then moves on at 48 kHz. When a
// sound server says how long it holds what was written, that delay takes
// the place of the one buffer; when it says outright which sample is
// heard (heard_at), that answer rules, and the pulls only tell that the
// output still lives.
//
// When the output stops pulling (the device vanished or stalls), the clock
// takes over as the ear from what was heard last, and the output pulls the
// stream at the clock's pace itself, so the song and whoever waits for it
// move on; when a stalled output pulls again it takes over back, while one
// that is gone stays gone.
//
// The ear never goes back: an answer that puts it behind what was heard
// holds it there until the new estimate catches up. Queries change
// nothing. Not thread-safe: the owner holds its lock around every call.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zed {

// The sample heard now, from a sound server's latency: how long until
// the end of what has been written (the sample after the last one,
// `written_end`) is heard; `behind` when the server has played past it
// (an underrun), by that long. With its fraction; below 0 while what is
// heard lies before the first sample.
constexpr double heard_from_latency(std::uint64_t written_end, double latency_us, bool behind,
                                    double frames_per_ms) {
  const double lag = latency_us / 1000.0 * frames_per_ms;
  return static_cast<double>(written_end) + (behind ? lag : -lag);
}

class EarClock {
 public:
  // An output that has not pulled for this long is taken as gone (unless
  // it pulls more seldom than that by design).
  static constexpr double silent_output_ms = 250.0;

  EarClock(double buffer_frames, double frames_per_ms, double silent_ms = silent_output_ms)
      : one_buffer_(buffer_frames), buffer_(buffer_frames), per_ms_(frames_per_ms), silent_ms_(silent_ms) {}

  // The output opens: nothing has been pulled yet.
  void reset(double now_ms) {
    *this = EarClock(one_buffer_, per_ms_, silent_ms_);
    last_pull_ms_ = now_ms;
  }
  // The output has just taken `frames` samples from first_sample on.
  void pulled(std::uint64_t first_sample, std::uint64_t frames, double now_ms) {
    if (gone_) return;
    hold(now_ms);
    on_clock_ = false;
    pulled_ = true;
    pull_first_ = first_sample;
    pulled_end_ = first_sample + frames;
    last_pull_ms_ = now_ms;
  }
  // The server holds what has been pulled so far for latency_frames
  // from now. The output writes a pull in pieces, as the server asks for
  // them, so part of the last pull may not have reached the server yet:
  // counting all of it makes an answer's lag short by what is still
  // unwritten, never long (but for the moment the answer takes to come
  // back). The longest answers are those taken when (nearly) the whole
  // pull was written; the second longest of the last five rules, so that
  // one answer delayed on its way does not. The first sample of the last
  // pull is heard that long, less what was pulled after it, plus the time
  // since the pull.
  void held_by_server(double latency_frames, double now_ms) {
    if (!pulled_) return;
    hold(now_ms);
    const double lag = latency_frames - static_cast<double>(pulled_end_ - pull_first_) +
                       std::max(0.0, now_ms - last_pull_ms_) * per_ms_;
    answers_[answer_count_++ % answers_.size()] = std::max(0.0, lag);
    const std::size_t n = std::min(answer_count_, answers_.size());
    // Five answers: an insertion sort, which the sanitizer build's bounds
    // analysis accepts where std::sort's unrolled form trips it.
    std::array<double, 5> sorted = answers_;
    for (std::size_t i = 1; i < n; ++i) {
      const double v = sorted[i];
      std::size_t j = i;
      for (; j > 0 && sorted[j - 1] > v; --j) sorted[j] = sorted[j - 1];
      sorted[j] = v;
    }
    buffer_ = sorted[n > 1 ? n - 2 : 0];
  }
  // The output's server says that `sample` (a fraction of one included)
  // is heard at now_ms; the ear moves on from there at the sample rate.
  // Not while the clock rules: a pull ends that first.
  void heard_at(double sample, double now_ms) {
    if (on_clock_) return;
    hold(now_ms);
    timed_ = true;
    timed_sample_ = sample;
    timed_ms_ = now_ms;
  }
  // Told at every retrace whether the output still plays. One that is
  // gone (its server died, its device was removed) may still be pulled
  // from at a pace of its own; the clock rules from then on.
  void check(bool output_gone, double now_ms) {
    gone_ = gone_ || output_gone;
    if (on_clock_ || !(output_gone || now_ms - last_pull_ms_ > silent_ms_)) return;
    hold(now_ms);
    on_clock_ = true;
    clock_ms_ = now_ms;
    clock_first_ = std::max(0.0, held_);
  }

  // The sample heard at now_ms (not before the last change of state),
  // with its fraction; below 0 while nothing is heard. While the output
  // pulls, never past the last sample pulled; on the clock, the owner
  // pulls up to it.
  [[nodiscard]] double heard(double now_ms) const {
    if (!sounding()) return -1.0;
    const double e = std::max(held_, estimate(now_ms));
    return on_clock_ ? e : std::min(e, static_cast<double>(pulled_end_) - 1.0);
  }
  // The moment (ms on the clock) at which `sample` will be heard;
  // infinity while nothing is known.
  [[nodiscard]] double ms_when_heard(std::uint64_t sample) const {
    const auto s = static_cast<double>(sample);
    if (!sounding()) return std::numeric_limits<double>::infinity();
    if (s <= held_) return held_ms_;
    if (on_clock_) return clock_ms_ + (s - clock_first_) / per_ms_;
    if (timed_) return timed_ms_ + (s - timed_sample_) / per_ms_;
    return last_pull_ms_ + (s - static_cast<double>(pull_first_) + buffer_) / per_ms_;
  }
  [[nodiscard]] bool on_clock() const { return on_clock_; }
  [[nodiscard]] bool gone() const { return gone_; }
  // True once something can be heard (a pull or a timed answer happened,
  // or the clock rules).
  [[nodiscard]] bool sounding() const { return pulled_ || timed_ || on_clock_; }

 private:
  [[nodiscard]] double estimate(double now_ms) const {
    if (on_clock_) return clock_first_ + std::max(0.0, now_ms - clock_ms_) * per_ms_;
    if (timed_) return timed_sample_ + std::max(0.0, now_ms - timed_ms_) * per_ms_;
    if (pulled_) return static_cast<double>(pull_first_) - buffer_ + std::max(0.0, now_ms - last_pull_ms_) * per_ms_;
    return -1.0;
  }
  // Before the estimate changes: what has been heard stays heard.
  void hold(double now_ms) {
    held_ = heard(now_ms);
    held_ms_ = now_ms;
  }

  double one_buffer_;
  double buffer_;  // frames between a pull and the moment its first sample is heard
  double per_ms_;
  double silent_ms_;
  std::array<double, 5> answers_{};
  std::size_t answer_count_ = 0;
  bool pulled_ = false;
  bool on_clock_ = false;
  bool gone_ = false;
  bool timed_ = false;  // heard_at has answered; it rules over the pulls
  double timed_sample_ = 0.0;
  double timed_ms_ = 0.0;
  std::uint64_t pull_first_ = 0;
  std::uint64_t pulled_end_ = 0;
  double held_ = -1.0;  // heard by the last change of state, at held_ms_
  double held_ms_ = 0.0;
  double clock_first_ = 0.0;
  double last_pull_ms_ = 0.0;
  double clock_ms_ = 0.0;
};

}  // namespace zed
