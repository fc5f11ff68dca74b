#pragma once
// The sound card of a run in a window. Through a PulseAudio server (or
// PipeWire's PulseAudio server) the song plays in a stream of our own:
// the server's main loop thread renders the song as the server asks for
// it, about 23 times a second, and the server's own timing says which
// sample is being heard. With no server, or when the user chose SDL's
// audio driver (SDL_AUDIODRIVER), SDL's audio plays it (sdl_audio.hpp),
// and says where the sound went when that is not a sound server.
#include <memory>

#include "platform/xmp/sound_card.hpp"

namespace zed {

std::unique_ptr<SoundCard> make_window_sound_card(const RetraceClock& clock);

}  // namespace zed
