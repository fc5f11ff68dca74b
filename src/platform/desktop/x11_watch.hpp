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

}  // namespace zed
