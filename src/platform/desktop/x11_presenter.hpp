#pragma once
// The window's picture stretched by the X server. The picture goes to the
// server at its own size (320 x 200 or 640 x 400 pixels) and the server
// scales it into the window with RENDER's nearest-pixel filter, so that a
// whole changed frame costs this process 256 KB sent instead of 5 MB
// stretched and written (1280 x 960); where the server runs on a GPU, the
// stretch is the GPU's. Only for windows of SDL's X11 driver on a server
// with RENDER; elsewhere the window stretches into SDL's surface itself.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>

#include "core/result.hpp"

namespace zed {

class X11Presenter {
 public:
  // Null where the window is not an X11 window or the server cannot
  // stretch (no RENDER, a visual of colour numbers rather than colours).
  // Visuals of 16, 24, 30 and 32 bits are drawn.
  static std::unique_ptr<X11Presenter> open(SDL_Window* window);
  // The depth of the window's visual; 0 where it is no X11 window.
  static int depth_of(SDL_Window* window);
  virtual ~X11Presenter() = default;

  // The format of the colours that show() is given.
  [[nodiscard]] virtual const SDL_PixelFormat* format() const = 0;
  // Whether the server still answers, asked within 2 s; true where it
  // cannot be asked without waiting on it (no shared memory).
  virtual bool answers() = 0;
  // True when the connection holds nothing for the window's events: what
  // the server sent (read here, once) was only its word that the last
  // frame's pixels were read, which is taken.
  virtual bool nothing_arrived() = 0;
  // The connection to the server, readable when it has sent something.
  [[nodiscard]] virtual int connection() const = 0;
  // Whether events already read from the connection wait in its queue.
  [[nodiscard]] virtual bool holds_events() const = 0;
  // Shows rows first..last (first > last: none) of a w x h picture of
  // colour numbers in `area` of the window, stretched to it; `whole` (or
  // an area other than the last) draws all of it and paints the rest of
  // the window (win_w x win_h) black. A server that has not carried out
  // the last picture within 2 s is noted as silent (x11_watch.hpp) and
  // nothing is drawn.
  virtual void show(const std::uint8_t* picture, int w, int h, const std::array<std::uint32_t, 256>& colours,
                    int first, int last, const SDL_Rect& area, int win_w, int win_h, bool whole) = 0;
};

// How the window's picture is drawn: by the X server's stretch where it
// can (into `server`), else by this process into SDL's surface, which
// must be of 32-bit pixels. The window check asks exactly this of a
// hidden window, so that it says yes only where the run can draw; the
// failure says why, in one line.
Result<> find_drawing(SDL_Window* window, std::unique_ptr<X11Presenter>& server);

}  // namespace zed
