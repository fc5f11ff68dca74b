#pragma once
// The window of a real-time run (SDL2): the newest frame, scaled to 4:3
// with sharp pixels and black borders; F11 and Alt+Enter toggle full
// screen. Key events go to the keyboard port as set-1 scan codes.
#include <memory>
#include <string>

#include "core/frame.hpp"
#include "core/result.hpp"
#include "core/keyboard.hpp"

namespace zed {

struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // 0: 1280 x 960, or the largest 4:3 size that fits the desktop
};

// Succeeds if a window can be opened here, on a display that shows it.
// Opens nothing that can be seen.
Result<> can_open_window();

class Window : public FrameSink {
 public:
  // Opens the window; fails when no display can be used. SDL's drivers
  // that show nothing (offscreen, dummy) are used only when
  // SDL_VIDEODRIVER names them.
  static Result<std::unique_ptr<Window>> open(const WindowOptions& options);
  ~Window() override;

  // Keeps the frame and shows it. Never waits for the monitor's refresh.
  void on_frame(const Frame& frame) override;
  // Handles the pending window events. Key presses and releases reach the
  // keyboard port. Returns false once the window has been closed.
  bool pump(KeyboardController& keyboard);
  // The descriptor that turns readable when the display has sent the
  // window something, -1 where the window cannot tell (then a clock
  // must not sleep past a retrace); and whether the window has input or
  // drawing waiting for the next retrace already.
  [[nodiscard]] int input_descriptor() const;
  [[nodiscard]] bool input_held() const;
  // True if a key was pressed since the last call.
  bool key_pressed();
  // Whether the window fills the screen now.
  [[nodiscard]] bool fullscreen() const;
  // What the window changed from what was asked (a scale too large for
  // the screen), in one line for the user; empty when nothing.
  [[nodiscard]] const std::string& notice() const { return notice_; }
  // Succeeds while the window stands or the user closed it; fails once it
  // ended the run otherwise (the display went away, another program
  // destroyed it), saying so in one line.
  [[nodiscard]] const Result<>& standing() const { return standing_; }

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

 private:
  Window();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string notice_;
  Result<> standing_;
};

}  // namespace zed
