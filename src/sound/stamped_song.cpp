/*
 * Cuts the engine's ticks into buffers of whatever length is asked for and notes where each began.
 * render() copies from the current tick and calls next_tick() when it is used up, which adds a
 * stamp to a ring. heard_at() and next_change() search that ring, whose stamps stay in rising
 * sample order because rendered_ only grows between starts.
 */
#include "sound/stamped_song.hpp"

#include <algorithm>

namespace zed {
namespace {

// What a song that has stopped for good renders, a tick's length at a time.
constexpr std::array<std::int16_t, 2 * 960> silent_tick{};

}  // namespace

bool StampedSong::start() {
  started_ = engine_.start();
  tick_ = {};
  tick_used_ = 0;
  rendered_ = 0;
  ring_head_ = 0;
  ring_count_ = 0;
  before_ = {};
  return started_;
}

void StampedSong::stop() {
  started_ = false;
  tick_ = {};
}

void StampedSong::pop() {
  // The dropped stamp still answers for samples before the next one.
  before_ = ring_[ring_head_].heard;
  ring_head_ = (ring_head_ + 1) % ring_size;
  --ring_count_;
}

void StampedSong::next_tick() {
  const ModuleEngine::Tick t = engine_.next_tick();
  tick_used_ = 0;
  // A tick without one whole frame would keep render() looping forever. Silence replaces it
  // unstamped, so the last position stays heard.
  if (t.samples.size() < 2) {
    tick_ = silent_tick;
    return;
  }
  tick_ = t.samples;
  if (ring_count_ == ring_size) pop();
  ring_[(ring_head_ + ring_count_) % ring_size] = Stamp{rendered_, Heard{t.position, t.song_ends}};
  ++ring_count_;
}

void StampedSong::render(std::span<std::int16_t> out) {
  std::size_t frames = out.size() / 2u;
  std::int16_t* to = out.data();
  if (!started_) {
    std::fill_n(to, frames * 2u, std::int16_t{0});
    rendered_ += frames;
    return;
  }
  while (frames > 0) {
    if (tick_used_ * 2u >= tick_.size()) next_tick();
    const std::size_t n = std::min(frames, tick_.size() / 2u - tick_used_);
    to = std::copy_n(tick_.begin() + static_cast<std::ptrdiff_t>(tick_used_ * 2u), n * 2u, to);
    tick_used_ += n;
    rendered_ += n;
    frames -= n;
  }
}

StampedSong::Heard StampedSong::heard_at(std::uint64_t sample) const {
  Heard h = before_;
  for (std::size_t i = 0; i < ring_count_ && stamp(i).first_sample <= sample; ++i) h = stamp(i).heard;
  return h;
}

std::uint64_t StampedSong::next_change(std::uint64_t sample) const {
  const Heard now = heard_at(sample);
  for (std::size_t i = 0; i < ring_count_; ++i) {
    const Stamp& s = stamp(i);
    // Ticks that repeat the present position are passed over.
    if (s.first_sample > sample && s.heard != now) return s.first_sample;
  }
  return no_change;
}

// Tests the second stamp, as the first may still cover `sample`: with stamps at 0, 960 and 1920,
// 1000 drops only the first.
void StampedSong::forget_before(std::uint64_t sample) {
  while (ring_count_ > 1 && stamp(1).first_sample <= sample) pop();
}

}  // namespace zed
