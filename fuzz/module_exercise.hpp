#pragma once
// One pass of what the program does with ZEDORI.MOD, through the virtual
// sound card: init, load (from the current directory unless another file
// is named), play, a few hundred
// retraces of rendering with the song position and the song-end count
// read at every retrace (as the music waits read them), shut-down.
// Shared by the fuzz target and the regression test of its findings.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/headless/virtual_clock.hpp"
#include "platform/headless/virtual_output.hpp"
#include "platform/song/xmp_engine.hpp"
#include "sound/sound_card.hpp"

namespace zed {

struct ModuleExercise {
  std::uint16_t channels = 0;       // what load returned
  std::uint32_t song_ends = 0;      // song ends heard by the last retrace
  std::uint16_t last_position = 0;  // position at the last retrace
};

// `observe(position, song_ends)` is called after every retrace.
inline ModuleExercise exercise_module(std::uint64_t retraces,
                                      const std::function<void(std::uint16_t, std::uint32_t)>& observe = {},
                                      const char* file = "ZEDORI.MOD") {
  struct Listener final : RetraceListener {
    SoundCard* card = nullptr;
    void on_retrace(std::uint64_t k) override { card->on_retrace(k); }
  };
  VirtualClock clock;
  SoundCard card(std::make_unique<XmpEngine>(), std::make_unique<VirtualOutput>(clock));
  Listener listener;
  listener.card = &card;
  clock.set_listener(&listener);
  clock.start();
  ModuleExercise r;
  card.init(0);
  r.channels = card.load(file);
  if (r.channels != 0) {
    card.play(1);
    for (std::uint64_t k = 0; k < retraces; ++k) {
      clock.wait_next_retrace();
      r.last_position = card.position(0);
      r.song_ends = card.song_ends_heard();
      if (observe) observe(r.last_position, r.song_ends);
    }
  }
  card.shut_down();
  return r;
}

}  // namespace zed
