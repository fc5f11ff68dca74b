/*
 * Starts SDL's video on a driver that can reach a display, and tests whether a window could be
 * opened and drawn into. start_video either follows the user's driver or tries the candidates one
 * by one, and on success leaves the video subsystem running for its caller to quit.
 * can_open_window builds on it with a hidden window, then undoes both.
 */
#include "platform/desktop/sdl_video.hpp"

#include <SDL.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/desktop/window.hpp"
#include "platform/desktop/window_geometry.hpp"
#include "platform/desktop/x11_presenter.hpp"
#include "platform/desktop/x11_watch.hpp"

namespace zed {
namespace {

// A variable that is set but empty counts as unset.
bool is_set(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value != nullptr && *value != '\0';
}

// Why no display could be reached, in the user's terms.
std::string no_display_reason(bool x_silent) {
  const std::string why = "cannot open a window: ";
  if (x_silent) {
    const char* display = SDL_getenv("DISPLAY");
    return why + "the X server at DISPLAY=" + (display != nullptr ? display : "") +
           " takes the connection but does not answer";
  }
  if (is_set("DISPLAY")) return why + "no X server answers at DISPLAY=" + SDL_getenv("DISPLAY");
  if (is_set("WAYLAND_DISPLAY")) return why + "no Wayland compositor answers at WAYLAND_DISPLAY=" + SDL_getenv("WAYLAND_DISPLAY");
  return why + "there is no display (DISPLAY is not set)";
}

// SDL's start of its video with `driver`; an X display that stays
// silent ends the opening instead of holding it (x_silent then says so).
bool start_driver(const char* driver, bool& x_silent) {
  // Covers only the SDL_InitSubSystem call below, and only for X; the name is compared without
  // case because it may come from the user.
  std::optional<X11Opening> opening;
  if (SDL_strcasecmp(driver, "x11") == 0) opening.emplace();
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (opening && opening->silent()) x_silent = true;
  return started;
}

}  // namespace

Result<> start_video() {
  bool x_silent = false;
  if (is_set("SDL_VIDEODRIVER")) {
    if (start_driver(SDL_getenv("SDL_VIDEODRIVER"), x_silent)) return {};
    if (x_silent) return Failure{no_display_reason(true)};
    return Failure{std::string("cannot open a window: ") + SDL_GetError()};
  }
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "evdev") == 0) {
      continue;
    }
    if (std::strcmp(driver, "x11") == 0 && !is_set("DISPLAY")) continue;
    if (std::strcmp(driver, "wayland") == 0 && !is_set("WAYLAND_DISPLAY")) continue;
    // The hint pins SDL to this one driver for the attempt, and is cleared afterwards so that it
    // does not bind later starts.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const bool started = start_driver(driver, x_silent);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    if (started) return {};
  }
  // x_silent stays set once any attempt set it, so a silent X server is the reason given even if
  // another driver failed after it.
  return Failure{no_display_reason(x_silent)};
}

Result<> can_open_window() {
  // Must precede SDL's start, or SDL would install its own SIGINT and SIGTERM handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (Result<> video = start_video(); !video) return video;
  SDL_Window* w = SDL_CreateWindow("zedoriay", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, aspect_wide,
                                   aspect_high, SDL_WINDOW_HIDDEN);
  Result<> opened;
  if (w == nullptr) opened = Failure{std::string("cannot open a window: ") + SDL_GetError()};
  if (w != nullptr) {
    // What the run needs of its window: a way to draw into it.
    watch_x11_window(w);
    std::unique_ptr<X11Presenter> server;
    opened = find_drawing(w, server);
    // The presenter was made for this window, so it goes before the window does.
    server.reset();
    SDL_DestroyWindow(w);
    x11_window_closed();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // Shuts SDL down fully only if no other subsystem, such as audio, is still in use.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return opened;
}

}  // namespace zed
