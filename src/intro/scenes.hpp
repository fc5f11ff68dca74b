#pragma once
// The three scenes that run a loop of their own until the song tells them
// to end: the light over the name, the candles, the water. Each loop draws
// one frame per pass and then takes the one exit test of scene_stop.
#include "intro/machine.hpp"
#include "intro/music.hpp"

namespace zed {

// Why a scene loop stops after a pass.
enum class SceneStop { no, escape, silent, song };

// The exit test of every scene loop, in this order: Esc where the cue lets
// it cut the scene, a silent run (one pass only), then the song at the
// cue or a song that will not get there.
SceneStop scene_stop(Machine& m, SongWait& wait);

// Until order 5 (exactly); then a fade to black and, unseen, the centred
// frame that the water refracts. A silent run ends after one frame, unfaded.
void light_scene(Machine& m);
// Until order 7 or later, or Esc.
void candle_scene(Machine& m);
// Until order 11 or later, or Esc (which ends it before the pass's stamps).
void ripple_scene(Machine& m);

}  // namespace zed
