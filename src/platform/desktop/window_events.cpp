// The window's events: closing, uncovering and resizing, the keys of the
// intro (to the keyboard port as set-1 scan codes) and the window's own
// (F11, Alt+Enter), and the loss of the window to the X server or
// another program.
#include <SDL.h>

#include "platform/desktop/scan_codes.hpp"
#include "platform/desktop/window_impl.hpp"
#include "platform/desktop/x11_watch.hpp"

namespace zed {
namespace {

// SDL's pump reads the X connection two or three times and more, and at
// most retraces nothing has come but the server's word that it read the
// last frame: where the X server draws, the pump is then left out, as
// long as neither the connection nor SDL holds anything else. It runs all
// the same at least every few retraces, for what SDL
// does on its own time (the screen saver held off, a focus it waits for),
// and at every retrace for a while after an event, while more may follow
// from the server's side (a resize, a full screen, keys).
constexpr int pump_at_least_every = 7;  // retraces: 0.1 s
constexpr int busy_pumps = 35;

}  // namespace

bool Window::pump(KeyboardController& keyboard) {
  const X11Call call;
  Impl& impl = *impl_;
  if (!impl.closed) {
    switch (x11_window_loss()) {
      case WindowLoss::display_gone: standing_ = Failure{"the X display went away: the run ends"}; break;
      case WindowLoss::display_silent: standing_ = Failure{"the X display does not answer: the run ends"}; break;
      case WindowLoss::window_destroyed: standing_ = Failure{"another program destroyed the window: the run ends"}; break;
      case WindowLoss::none: break;
    }
    if (!standing_) impl.closed = true;
  }
  if (impl.closed) return false;
  if (impl.server && impl.calm_pumps >= busy_pumps && ++impl.unpumped < pump_at_least_every &&
      SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE && impl.server->nothing_arrived()) {
    return true;
  }
  impl.unpumped = 0;
  ++impl.calm_pumps;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    // The server's own events (each frame's word that it was read) come
    // as SDL_SYSWMEVENT too, and say nothing of more to come.
    if (e.type != SDL_SYSWMEVENT) impl.calm_pumps = 0;
    x11_note_event(e);
    switch (e.type) {
      case SDL_QUIT: impl.closed = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) impl.closed = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          impl.dirty = true;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SDL_Scancode key = e.key.keysym.scancode;
        const bool down = e.type == SDL_KEYDOWN;
        const bool toggle = key == SDL_SCANCODE_F11 || ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) &&
                                                        (e.key.keysym.mod & KMOD_ALT) != 0);
        // The window's own keys are not keys of the intro.
        if (toggle) {
          if (down && e.key.repeat == 0) impl.set_fullscreen(!impl.fullscreen);
          break;
        }
        // A held key repeats its make code on a PC as well; the port shows
        // the same byte either way, so repeats need not be told apart.
        const std::uint8_t code = set1_scan_code(key);
        if (code == 0) break;
        keyboard.key_event(down ? code : static_cast<std::uint8_t>(code | 0x80u));
        if (down && e.key.repeat == 0 && !is_modifier(key)) impl.pressed = true;
        break;
      }
      default: break;
    }
  }
  if (!impl.closed && x11_window_loss() == WindowLoss::window_destroyed) {
    standing_ = Failure{"another program destroyed the window: the run ends"};
    impl.closed = true;
  }
  return !impl.closed;
}

int Window::input_descriptor() const { return impl_->server ? impl_->server->connection() : -1; }

bool Window::input_held() const {
  const X11Call call;
  const Impl& impl = *impl_;
  return impl.closed || impl.dirty || !impl.server || x11_window_loss() != WindowLoss::none ||
         SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || impl.server->holds_events();
}

bool Window::key_pressed() {
  const bool pressed = impl_->pressed;
  impl_->pressed = false;
  return pressed;
}

}  // namespace zed
