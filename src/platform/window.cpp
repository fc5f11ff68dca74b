#include "platform/window.hpp"

namespace zed {

// Placeholder until the SDL window lands.
struct Window::Impl {};
Window::Window() = default;
Window::~Window() = default;
std::unique_ptr<Window> Window::open(const WindowOptions&, std::string& error) {
  error = "the window is not built yet";
  return nullptr;
}
void Window::on_frame(const Frame&) {}
bool Window::pump(KeyboardController&) { return true; }
bool Window::key_pressed() { return false; }

}  // namespace zed
