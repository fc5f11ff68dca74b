#pragma once
// Where the picture goes in a window: the 4:3 area a mode 13h or mode 3
// screen fills (320 x 200 pixels, each 1.2 times as tall as wide), and the
// window's size at start (the default, or --scale fitted to the screen).
#include <SDL.h>

#include <string>

#include "platform/desktop/window.hpp"

namespace zed {

inline constexpr int aspect_wide = 320;
inline constexpr int aspect_high = 240;

// The largest 4:3 rectangle centred in an output of w x h pixels.
SDL_Rect letterbox(int w, int h);

struct WindowSize {
  int w = 0;
  int h = 0;
  // What changed from what was asked (a scale too large for the screen),
  // in one line for the user; empty when nothing.
  std::string notice;
};

// 1280 x 960 or the largest 4:3 size the desktop's usable area holds; with
// --scale N, N times 320 x 240, or the largest scale that fits. Needs
// SDL's video started.
WindowSize window_size(const WindowOptions& options);

}  // namespace zed
