#pragma once
// The page's keyboard: key presses and releases of the page, turned into
// set-1 scan codes and kept in order until the next retrace hands them to
// the keyboard controller (whose own queue lets a loop that reads once a
// retrace see a tap).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zed {

class WebKeyboard {
 public:
  // Starts listening to the page's key events; once is enough.
  void listen();
  // The next queued scan code, if any.
  std::optional<std::uint8_t> next();
  // True once a key has been pressed since the last call.
  bool key_pressed();
  // Forgets the keys not yet handed over (a new show begins).
  void clear();

  // A key event of the page; false for one the browser should handle.
  bool on_key(bool down, bool repeat, bool browser_key, const char* dom_code);

 private:
  void enqueue(std::uint8_t code);

  // Far more than a person types between two retraces.
  static constexpr std::size_t queue_size = 64;
  std::array<std::uint8_t, queue_size> queue_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool pressed_since_ = false;
  bool listening_ = false;
};

// The page's keyboard.
WebKeyboard& page_keyboard();

// The set-1 scan code of a KeyboardEvent.code, or 0 for a key the intro's
// machine had no code for.
std::uint8_t scan_code_of(const char* dom_code);

}  // namespace zed
