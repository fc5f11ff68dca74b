#pragma once
// Where the song must be for each scene to end: the whole cut of the intro
// to its tune, in the order of the timeline.
#include <cstdint>

#include "core/module_player.hpp"

namespace zed {

struct SongCue {
  std::uint8_t order = 0;
  // Only that very order ends the wait; otherwise that order or a later one.
  bool exactly = false;
  // Esc cuts the scene short.
  bool escape = false;
};

namespace cue {
//                             order  exactly  Esc
inline constexpr SongCue opening{1, true, false};    // the words, until the song's second order
inline constexpr SongCue date{2, false, false};      // the date picture
inline constexpr SongCue zedoriay{3, false, false};  // the announcement picture
inline constexpr SongCue light{5, true, false};      // a later order keeps the light moving
inline constexpr SongCue candles{7, false, true};
inline constexpr SongCue ripple{11, false, true};
inline constexpr SongCue credits{5, false, false};   // the credits glow in first
}  // namespace cue

constexpr bool reached(MusicPosition p, SongCue c) {
  return c.exactly ? order_of(p) == c.order : order_of(p) >= c.order;
}

}  // namespace zed
