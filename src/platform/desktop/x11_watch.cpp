#include "platform/desktop/x11_watch.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

namespace zed {

#if defined(ZED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
namespace {

std::atomic<WindowLoss> loss{WindowLoss::none};
std::atomic<unsigned long> watched{0};
std::atomic<unsigned long> drawing{0};
Display* watched_display = nullptr;
XErrorHandler previous_error_handler = nullptr;

// The server is gone: nothing more can be drawn, and Xlib must not exit.
int on_io_error(Display*) {
  loss.store(WindowLoss::display_gone);
  return 0;
}

void on_io_exit(Display*, void*) { loss.store(WindowLoss::display_gone); }

// An error about the watched window means another client destroyed it;
// every other error is left to the handler that was there before.
int on_error(Display* display, XErrorEvent* error) {
  const unsigned long id = error->resourceid;
  if (id != 0 && (id == watched.load() || id == drawing.load())) {
    if (loss.load() == WindowLoss::none) loss.store(WindowLoss::window_destroyed);
    return 0;
  }
  return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

}  // namespace

void watch_x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  loss.store(WindowLoss::none);
  watched.store(info.info.x11.window);
  watched_display = info.info.x11.display;
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(info.info.x11.display, on_io_exit, nullptr);
  XErrorHandler before = XSetErrorHandler(on_error);
  if (before != on_error) previous_error_handler = before;
  // The window's destruction itself comes as an X event, which SDL hands
  // on only when asked.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void x11_note_event(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == watched.load() && loss.load() == WindowLoss::none) {
    loss.store(WindowLoss::window_destroyed);
  }
}

WindowLoss x11_window_loss() { return loss.load(); }

void x11_window_closed() {
  // SDL's destruction of a window that is already gone draws errors that
  // arrive later; they come here now, while this handler is in place.
  if (watched_display != nullptr && loss.load() == WindowLoss::window_destroyed) XSync(watched_display, False);
  watched.store(0);
  drawing.store(0);
  watched_display = nullptr;
}

void watch_x11_drawing(unsigned long id) { drawing.store(id); }

void x11_display_silent() {
  WindowLoss none = WindowLoss::none;
  loss.compare_exchange_strong(none, WindowLoss::display_silent);
}

#else

void watch_x11_window(SDL_Window*) {}
void x11_note_event(const SDL_Event&) {}
WindowLoss x11_window_loss() { return WindowLoss::none; }
void x11_window_closed() {}
void watch_x11_drawing(unsigned long) {}
void x11_display_silent() {}

#endif

}  // namespace zed
