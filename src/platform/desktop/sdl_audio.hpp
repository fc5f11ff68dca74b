#pragma once
// The sound card of a run in a window: the default SDL audio output at
// 48 kHz stereo with buffers of 512 frames (about 11 ms). init finds no
// card when no device can be opened.
#include <memory>

#include "platform/xmp/sound_card.hpp"

namespace zed {

std::unique_ptr<SoundCard> make_sdl_audio_card(const RetraceClock& clock);

}  // namespace zed
