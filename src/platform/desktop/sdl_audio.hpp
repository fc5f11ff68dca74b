#pragma once
// The sound output of a run in a window when no PulseAudio server answers,
// or when the user chose SDL's audio driver (SDL_AUDIODRIVER): the default
// SDL audio output at 48 kHz stereo with buffers of 1024 frames (about
// 21 ms). It does not open when no device can be opened.
#include <memory>

#include "core/retrace_clock.hpp"
#include "sound/audio_output.hpp"

namespace zed {

std::unique_ptr<AudioOutput> make_sdl_output(const RetraceClock& clock);

}  // namespace zed
