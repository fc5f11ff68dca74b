/*
 * Fits 4:3 rectangles by integer arithmetic; the window's starting size comes from the first
 * display's usable bounds through the same fit that places the picture, with its offsets ignored.
 */
#include "platform/desktop/window_geometry.hpp"

#include <algorithm>

namespace zed {

SDL_Rect letterbox(int w, int h) {
  SDL_Rect r{0, 0, w, h};
  // Cross-multiplying compares the two shapes without dividing: 1920 x 1080 gives 460800 > 345600,
  // so the height limits, the width becomes 1440 and x becomes 240.
  if (static_cast<long>(w) * aspect_high > static_cast<long>(h) * aspect_wide) {
    r.w = static_cast<int>(static_cast<long>(h) * aspect_wide / aspect_high);
  } else {
    r.h = static_cast<int>(static_cast<long>(w) * aspect_high / aspect_wide);
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

WindowSize window_size(const WindowOptions& options) {
  SDL_Rect usable;
  const bool bounded = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  WindowSize size;
  if (options.scale <= 0) {
    size.w = 1280;
    size.h = 960;
    if (!bounded) return size;
    // Each side is capped first, so a large desktop never enlarges the default; a usable 1366 x
    // 728 gives letterbox(1280, 728), hence 970 x 728.
    const SDL_Rect fit = letterbox(std::min(size.w, usable.w), std::min(size.h, usable.h));
    size.w = fit.w;
    size.h = fit.h;
    return size;
  }
  // A window larger than the desktop would hang off its edges: the
  // largest scale that fits is used instead, and the user is told; where
  // not even --scale 1 fits, the largest 4:3 size that does.
  size.w = options.scale * aspect_wide;
  size.h = options.scale * aspect_high;
  if (!bounded || (size.w <= usable.w && size.h <= usable.h)) return size;
  int scale = options.scale;
  while (scale > 1 && (scale * aspect_wide > usable.w || scale * aspect_high > usable.h)) --scale;
  // The loop also stops at 1 when that is still too large, hence this second test; --scale 4 on
  // 1366 x 728 stops at 3, 960 x 720.
  const bool none_fits = scale * aspect_wide > usable.w || scale * aspect_high > usable.h;
  const SDL_Rect fit = letterbox(usable.w, usable.h);
  size.w = none_fits ? fit.w : scale * aspect_wide;
  size.h = none_fits ? fit.h : scale * aspect_high;
  const std::string shown = std::to_string(size.w) + " x " + std::to_string(size.h);
  size.notice = "--scale " + std::to_string(options.scale) + " (" + std::to_string(options.scale * aspect_wide) +
                " x " + std::to_string(options.scale * aspect_high) + ") does not fit the screen's " +
                std::to_string(usable.w) + " x " + std::to_string(usable.h) + ": using " +
                (none_fits ? "a window of " + shown : "--scale " + std::to_string(scale) + " (" + shown + ")");
  return size;
}

}  // namespace zed
