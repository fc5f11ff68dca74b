#pragma once
// What a Window holds, shared by its files: window.cpp opens it, chooses
// how its picture is drawn and draws it; window_events.cpp handles its
// events.
#include <SDL.h>

#include <memory>

#include "platform/desktop/surface_presenter.hpp"
#include "platform/desktop/window.hpp"
#include "platform/desktop/window_picture.hpp"
#include "platform/desktop/x11_presenter.hpp"

namespace zed {

struct Window::Impl {
  SDL_Window* window = nullptr;
  bool video_started = false;
  bool fullscreen = false;
  SDL_Rect windowed{};
  bool pressed = false;
  bool closed = false;
  // The whole window must be drawn again (exposed, resized, toggled).
  bool dirty = true;
  // Pumps in a row that found no event, and retraces since the last pump.
  int calm_pumps = 0;
  int unpumped = 0;
  WindowPicture picture;
  // Where the X server stretches the picture itself; else this process
  // into SDL's surface.
  std::unique_ptr<X11Presenter> server;
  SurfacePresenter surface;

  ~Impl();
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Desktop full screen, on or off.
  void set_fullscreen(bool on);
};

}  // namespace zed
