#pragma once
// The sound card of a run in a window when no PulseAudio server answers,
// or when the user chose SDL's audio driver (SDL_AUDIODRIVER): the default
// SDL audio output at 48 kHz stereo with buffers of 1024 frames (about
// 21 ms). init finds no card when no device can be opened.
#include <memory>

#include "platform/xmp/sound_card.hpp"

namespace zed {

std::unique_ptr<SoundCard> make_sdl_audio_card(const RetraceClock& clock);

}  // namespace zed
