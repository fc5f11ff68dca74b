#pragma once
// The sound output of a run in a window. Through a PulseAudio server (or
// PipeWire's PulseAudio server) the card plays in a stream of our own:
// the server's main loop thread pulls from the card as the server asks,
// about 17 times a second, and the server's own timing says which sample
// is being heard. With no server, or when the user chose SDL's audio
// driver (SDL_AUDIODRIVER), SDL's audio plays it (sdl_audio.hpp), and
// says where the sound went when that is not a sound server.
#include <memory>

#include "core/retrace_clock.hpp"
#include "sound/audio_output.hpp"

namespace zed {

std::unique_ptr<AudioOutput> make_window_output(const RetraceClock& clock);

}  // namespace zed
