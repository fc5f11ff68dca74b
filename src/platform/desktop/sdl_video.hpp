#pragma once
// SDL's video for a window that someone can see.
#include "core/result.hpp"

namespace zed {

// Starts SDL's video; fails, saying why in the user's terms, when no
// display can show a window. Left to itself SDL falls back to drivers that
// show nothing (offscreen, dummy), and a window run would play unseen:
// those are used only when the user names them in SDL_VIDEODRIVER, which
// SDL then follows alone. Otherwise the drivers are tried in SDL's order,
// each display system only where its variable names a display, so that a
// missing one is reported here, once, and not by its client library.
Result<> start_video();

}  // namespace zed
