#pragma once
// Everything the intro works on, in one place: the display, the picture
// store, the keyboard port, the text state, the music and the host's
// console and trace. A test builds a fresh machine in a line.
#include <cstdint>
#include <string>

#include "core/console.hpp"
#include "core/keyboard.hpp"
#include "core/module_player.hpp"
#include "core/retrace_clock.hpp"
#include "core/trace.hpp"
#include "display/fade.hpp"
#include "display/pictures.hpp"
#include "display/video_device.hpp"
#include "intro/texts.hpp"
#include "text/glyph_text.hpp"

namespace zed {

// Ends the process with the given code (the DOS exit).
struct ProcessExit {
  int code = 0;
};

struct MusicState {
  ModulePlayer* player = nullptr;
  // The module to load; empty for ZEDORI.MOD in the current folder, the
  // only place the intro itself knows. The host may have found it elsewhere.
  std::string module_file;
  // 0 for a silent run; after start-up the module's channel count.
  std::uint16_t sound_ok = 0;
  // The order index that music_position returned last, for the trace.
  int last_order = -1;
};

struct Machine {
  // The pictures of the run go into the store and the text state; without
  // a set, those of the default greeting.
  Machine(RetraceClock& clock_, ModulePlayer& player, Console& console_, Trace& trace_, const PictureSet& pictures)
      : clock(clock_), video(clock_), store(pictures), text(pictures), console(console_), trace(trace_) {
    music.player = &player;
  }
  Machine(RetraceClock& clock_, ModulePlayer& player, Console& console_, Trace& trace_)
      : Machine(clock_, player, console_, trace_, default_pictures()) {}

  RetraceClock& clock;
  VideoDevice video;
  PictureStore store;
  FadeState fade;
  TextState text;
  KeyboardController keyboard;
  MusicState music;
  // What the scenes write and the farewell prints: the greeting's.
  IntroTexts texts = default_intro_texts();
  // Position in the light path, shared by the light and water scenes.
  std::uint8_t path_index = 0;
  // Segment of the program's memory block; nothing on this system uses it.
  std::uint16_t psp_segment = 0;
  Console& console;
  Trace& trace;
};

}  // namespace zed
