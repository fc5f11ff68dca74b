#pragma once
// What the song plays at the sample an output's ear hears now, and when
// its next change will be heard, for both of the window's outputs. While the clock is the ear (the output is gone or
// stalls), the song is rendered up to it, its sound dropped, so that it
// keeps pace. `as_mixed` is for measuring what the stamps are worth only:
// it answers for the last sample mixed instead.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/desktop/ear_clock.hpp"
#include "platform/xmp/xmp_song.hpp"

namespace zed {

inline XmpSong::Heard song_heard_now(XmpSong& song, EarClock& ear, double now_ms, bool as_mixed) {
  std::uint64_t at = ear.ear(now_ms, song.rendered());
  if (as_mixed && !ear.on_clock()) at = song.rendered() > 0 ? song.rendered() - 1 : 0;
  if (ear.on_clock() && at >= song.rendered()) song.render(nullptr, static_cast<std::size_t>(at + 1 - song.rendered()));
  return song.heard_at(at);
}

// The moment (ms on the clock) at which the ear will hear the song's next
// change already rendered; infinity when none is.
inline double next_change_heard_ms(const XmpSong& song, const EarClock& ear) {
  const std::uint64_t next = song.next_change();
  if (next == XmpSong::no_change) return std::numeric_limits<double>::infinity();
  return ear.ms_when_heard(next);
}

}  // namespace zed
