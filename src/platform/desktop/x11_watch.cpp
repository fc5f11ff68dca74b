#include "platform/desktop/x11_watch.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

// The descriptors of this process's sockets to an X server, known by
// their peer: a socket whose path holds /.X11-unix/X (named or abstract),
// or TCP port 6000 + n.
std::vector<int> x_server_sockets() {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (peer.ss_family == AF_UNIX && size > offsetof(sockaddr_un, sun_path)) {
      const auto* unix_peer = reinterpret_cast<const sockaddr_un*>(&peer);
      const std::size_t length = std::min<std::size_t>(size - offsetof(sockaddr_un, sun_path), sizeof unix_peer->sun_path);
      if (std::string_view(unix_peer->sun_path, length).find("/.X11-unix/X") != std::string_view::npos) found.push_back(fd);
    } else if (peer.ss_family == AF_INET || peer.ss_family == AF_INET6) {
      const in_port_t port = peer.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(&peer)->sin_port
                                                       : reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port;
      if (ntohs(port) >= 6000 && ntohs(port) < 6100) found.push_back(fd);
    }
  }
  return found;
}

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
  bool opening = false;     // the call is an opening of the display
  std::vector<int> before;  // the sockets to an X server open before it
  bool opening_silent = false;

  // A call into the server begins (an opening of the display, with the
  // sockets to an X server open before it) or ends.
  void begin(bool is_opening, std::vector<int> sockets_before) {
    bool was_idle = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      opening = is_opening;
      before = std::move(sockets_before);
      if (is_opening) opening_silent = false;
      ++calls;
      in_call = true;
      was_idle = idle;
    }
    if (was_idle) wake.notify_one();
  }
  void end() {
    const std::lock_guard<std::mutex> lock(mutex);
    in_call = false;
    opening = false;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      idle = true;
      wake.wait(lock, [this] { return in_call; });
      idle = false;
      const unsigned long call = calls;
      const auto give_up = std::chrono::steady_clock::now() + x11_call_patience;
      if (wake.wait_until(lock, give_up, [this, call] { return !in_call || calls != call; })) continue;
      if (opening) {
        for (const int fd : x_server_sockets()) {
          if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
          ::shutdown(fd, SHUT_RDWR);
          opening_silent = true;
        }
      } else if (connection >= 0) {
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

X11Call::X11Call() { call_watch().begin(false, {}); }

X11Call::~X11Call() { call_watch().end(); }

X11Opening::X11Opening() { call_watch().begin(true, x_server_sockets()); }

X11Opening::~X11Opening() { call_watch().end(); }

bool X11Opening::silent() const {
  CallWatch& watch = call_watch();
  const std::lock_guard<std::mutex> lock(watch.mutex);
  return watch.opening_silent;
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
X11Opening::X11Opening() = default;
X11Opening::~X11Opening() = default;
bool X11Opening::silent() const { return false; }
X11Call::X11Call() = default;
X11Call::~X11Call() = default;

#endif

}  // namespace zed
