#pragma once
// The sound output of a page played in real time: an AudioWorklet (a
// ScriptProcessor where worklets are missing) fed by page.js. Once the
// song plays, the card's stream is pulled ahead of the ear in chunks, each
// stamped with its first stream sample; the page says at which frame of
// the audio context each chunk began, and the context's output timestamp
// says which frame the listener hears now. Without a running audio
// context it does not open, and the intro runs as without a sound card.
#include <memory>

#include "sound/audio_output.hpp"

namespace zed {

std::unique_ptr<AudioOutput> make_web_audio_output();

}  // namespace zed
