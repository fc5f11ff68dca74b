#pragma once
// The sound card of a page played in real time: the module player over
// libxmp, its output an AudioWorklet (a ScriptProcessor where worklets are
// missing) fed by page.js. The song is rendered ahead of the ear in
// chunks stamped with their first song sample; the output says at which
// frame of the audio context each chunk began, and the context's output
// timestamp says which frame the listener hears now, so the song position
// is that of the sound being heard. Without a running audio context the
// card is not found, and the intro runs as without a sound card.
#include <memory>

#include "platform/xmp/sound_card.hpp"

namespace zed {

std::unique_ptr<SoundCard> make_web_audio_card();

}  // namespace zed
