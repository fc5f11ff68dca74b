// A page has no SDL audio device: its real-time card is the web audio card.
#include "platform/sdl_audio.hpp"

namespace zed {

std::unique_ptr<SoundCard> make_sdl_audio_card(const RetraceClock&) { return nullptr; }

}  // namespace zed
