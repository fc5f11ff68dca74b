#include "platform/desktop/x11_watch.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zed {

#if defined(ZED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
namespace {

std::atomic<WindowLoss> loss{WindowLoss::none};
std::atomic<unsigned long> watched{0};
std::atomic<unsigned long> drawing{0};
Display* watched_display = nullptr;
XErrorHandler previous_error_handler = nullptr;

// A connection shut because the server stopped answering stays a silent
// display, not a lost one.
void note_loss(WindowLoss what) {
  WindowLoss none = WindowLoss::none;
  loss.compare_exchange_strong(none, what);
}

// The server is gone: nothing more can be drawn, and Xlib must not exit.
int on_io_error(Display*) {
  note_loss(WindowLoss::display_gone);
  return 0;
}

void on_io_exit(Display*, void*) { note_loss(WindowLoss::display_gone); }

// Longer than the presenter's own wait for a confirmation (2 s), which
// runs inside a call.
constexpr auto x11_call_patience = std::chrono::seconds(5);

// The watch over the window's calls into the server: one thread for the
// process, asleep while no call is under way and woken at most once per
// patience while calls come and go. Never destroyed: it may still wait
// when the process exits.
struct CallWatch {
  std::mutex mutex;
  std::condition_variable wake;
  unsigned long calls = 0;  // calls begun
  bool in_call = false;
  bool idle = false;        // the thread waits for a call to begin
  int connection = -1;      // the watched display's socket, -1 without one

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      idle = true;
      wake.wait(lock, [this] { return in_call; });
      idle = false;
      const unsigned long call = calls;
      const auto give_up = std::chrono::steady_clock::now() + x11_call_patience;
      if (wake.wait_until(lock, give_up, [this, call] { return !in_call || calls != call; })) continue;
      if (connection >= 0) {
        note_loss(WindowLoss::display_silent);
        ::shutdown(connection, SHUT_RDWR);
        connection = -1;
      }
      wake.wait(lock, [this, call] { return !in_call || calls != call; });
    }
  }
};

CallWatch& call_watch() {
  static CallWatch* const watch = [] {
    auto* w = new CallWatch;  // NOLINT: lives as long as the process
    std::thread([w] { w->run(); }).detach();
    return w;
  }();
  return *watch;
}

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
  {
    CallWatch& watch = call_watch();
    const std::lock_guard<std::mutex> lock(watch.mutex);
    watch.connection = ConnectionNumber(info.info.x11.display);
  }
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
  CallWatch& watch = call_watch();
  const std::lock_guard<std::mutex> lock(watch.mutex);
  watch.connection = -1;
}

X11Call::X11Call() {
  CallWatch& watch = call_watch();
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(watch.mutex);
    ++watch.calls;
    watch.in_call = true;
    wake = watch.idle;
  }
  if (wake) watch.wake.notify_one();
}

X11Call::~X11Call() {
  CallWatch& watch = call_watch();
  const std::lock_guard<std::mutex> lock(watch.mutex);
  watch.in_call = false;
}

void watch_x11_drawing(unsigned long id) { drawing.store(id); }

void x11_display_silent() { note_loss(WindowLoss::display_silent); }

#else

void watch_x11_window(SDL_Window*) {}
void x11_note_event(const SDL_Event&) {}
WindowLoss x11_window_loss() { return WindowLoss::none; }
void x11_window_closed() {}
void watch_x11_drawing(unsigned long) {}
void x11_display_silent() {}
X11Call::X11Call() = default;
X11Call::~X11Call() = default;

#endif

}  // namespace zed
