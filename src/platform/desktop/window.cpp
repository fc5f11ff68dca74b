#include "platform/desktop/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "platform/desktop/sdl_video.hpp"
#include "platform/desktop/window_geometry.hpp"
#include "platform/desktop/window_impl.hpp"
#include "platform/desktop/x11_watch.hpp"

// SDL's video driver connects to the D-Bus session bus, and libdbus keeps
// a buffer of that connection beyond SDL_Quit: a leak of the library, not
// of this program, that the leak checker of a sanitizer build is told of.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace zed {
namespace {

// The presenter of a display that went away or stopped answering: kept,
// never destroyed, as destroying it would speak to the server. (Atomic,
// so that the store, never read, stays: the leak checker finds it here.)
std::atomic<X11Presenter*> left_with_the_display{nullptr};

}  // namespace

Window::Impl::~Impl() {
  // With its server gone, SDL would wait for ever for the window's last
  // events: nothing of the display is given back then, as the process is
  // about to end. So it is with a server that no longer answers.
  if (server && !server->answers()) x11_display_silent();
  if (x11_window_loss() == WindowLoss::display_gone || x11_window_loss() == WindowLoss::display_silent) {
    // Kept, like SDL's own state, as the process is about to end; not
    // even at its exit may it speak to the server.
    left_with_the_display.store(server.release());
    return;
  }
  server.reset();
  if (window != nullptr) SDL_DestroyWindow(window);
  if (window != nullptr) x11_window_closed();
  if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last user of SDL also lets it close its D-Bus connection.
  if (video_started && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// The window is first moved and sized over its display, so that it covers
// the screen also where no window manager carries out the full-screen
// request (a bare X server); its windowed place and size come back when
// full screen ends.
void Window::Impl::set_fullscreen(bool on) {
  if (on) {
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) == 0) {
      SDL_SetWindowPosition(window, display.x, display.y);
      SDL_SetWindowSize(window, display.w, display.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
  }
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  fullscreen = on;
  dirty = true;
}

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() = default;

Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
  // The session turns SIGINT and SIGTERM into its own stop request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::unique_ptr<Window> w(new Window());
  Impl& impl = *w->impl_;
  if (Result<> video = start_video(); !video) return Failure{video.error()};
  impl.video_started = true;
  // The window is drawn by the processor into X's shared memory: a
  // stretch of at most 70 changed frames a second is cheap, while a GL
  // driver alone costs some 70 MB and, where it renders in software (a
  // virtual display, a machine without a GPU), several times the CPU. Other
  // video drivers get the surface SDL gives them. Nothing here waits for
  // the monitor's refresh, so the retrace clock keeps its 70.086 Hz.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  const WindowSize size = window_size(options);
  w->notice_ = size.notice;
  impl.window = SDL_CreateWindow("zedoriay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                 SDL_WINDOW_RESIZABLE);
  if (impl.window == nullptr) {
    return Failure{std::string("cannot open a window: ") + SDL_GetError()};
  }
  SDL_SetWindowMinimumSize(impl.window, std::min(size.w, aspect_wide), std::min(size.h, aspect_high));
  watch_x11_window(impl.window);
  // The X server stretches the picture where it can; else this process
  // does, into SDL's surface.
  if (Result<> drawing = find_drawing(impl.window, impl.server); !drawing) return Failure{drawing.error()};
  if (options.fullscreen) impl.set_fullscreen(true);
  return w;
}

void Window::on_frame(const Frame& frame) {
  const X11Call call;
  Impl& impl = *impl_;
  if (impl.closed) return;
  const bool changed = !impl.picture.same_as_last(frame);
  if (!changed && frame.is_text()) impl.picture.passed_over();
  if (!changed && !impl.dirty) return;
  SDL_Surface* surface = impl.server ? nullptr : SDL_GetWindowSurface(impl.window);
  if (!impl.server && surface == nullptr) {
    impl.picture.passed_over();
    return;
  }
  std::pair<int, int> rows{0, -1};
  if (changed) rows = impl.picture.take(frame, impl.server ? impl.server->format() : surface->format);
  if (impl.server) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl.window, &w, &h);
    impl.server->show(impl.picture.pixels(), impl.picture.width(), impl.picture.height(), impl.picture.colours(),
                      rows.first, rows.second, letterbox(w, h), w, h, impl.dirty);
  } else {
    impl.surface.show(impl.window, surface, impl.picture, rows.first, rows.second, impl.dirty);
  }
  impl.dirty = false;
}

bool Window::fullscreen() const { return impl_->fullscreen; }

}  // namespace zed
