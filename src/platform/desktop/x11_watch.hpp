#pragma once
// What Xlib would otherwise do when the X server goes away or another
// program destroys the window: print its own report and exit the process
// on the spot, mid-write. Instead the loss is noted here and the window
// ends the run as if it had been closed, so the run finishes its files
// and says in one line what happened. Xlib's handlers are per process, so
// this watches one window at a time.
struct SDL_Window;
union SDL_Event;

namespace zed {

enum class WindowLoss { none, display_gone, display_silent, window_destroyed };

// Starts watching the window's X connection; nothing for other drivers.
void watch_x11_window(SDL_Window* window);
// Every event the window's pump takes: notes the window's destruction.
void x11_note_event(const SDL_Event& event);
// What happened to the watched window, if anything.
WindowLoss x11_window_loss();
// A resource of the server's that draws into the watched window and dies
// with it (a picture of the window): errors about it also mean the window
// is gone.
void watch_x11_drawing(unsigned long id);
// The server keeps its connection but has not answered for a long time
// (stopped, hung): the window is as good as gone, and nothing more may
// wait on the server, not even the window's destruction.
void x11_display_silent();
// After SDL destroyed the watched window: ends the watch.
void x11_window_closed();

// Held around SDL's opening of an X display. A server that takes the
// connection and never sends its setup (stopped, hung) would hold the
// opening for ever; once it lasts x11_call_patience, the sockets to an X
// server that the opening made are shut from this side, which ends it as
// a refused connection would, and the opening counts as silent.
class X11Opening {
 public:
  X11Opening();
  ~X11Opening();
  X11Opening(const X11Opening&) = delete;
  X11Opening& operator=(const X11Opening&) = delete;
  [[nodiscard]] bool silent() const;
};

// Held around each call of the window that may wait on the X server (its
// event pump, the showing of a frame). A server that keeps its connection
// but stops answering holds such a call for ever, in a place of SDL's or
// Xlib's that no timeout of ours reaches; one that lasts x11_call_patience
// means the display is silent, and the connection is shut from this side,
// which ends the call as a lost server would.
class X11Call {
 public:
  X11Call();
  ~X11Call();
  X11Call(const X11Call&) = delete;
  X11Call& operator=(const X11Call&) = delete;
};

}  // namespace zed
