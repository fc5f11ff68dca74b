#pragma once
// What stands in for the keyboard controller: data port 0x60 holds the
// set-1 scan code of the last key event (a press gives its code, Esc is
// 1; a release gives the code OR 0x80). The host feeds it at the start of
// every retrace and while the intro polls; the intro only reads it.
#include <cstdint>

namespace zed {

inline constexpr std::uint8_t scan_escape = 0x01;

class KeyboardController {
 public:
  // A key event from the host; the newest one stays on the port.
  void key_event(std::uint8_t scan_code) { last_ = scan_code; }
  [[nodiscard]] std::uint8_t read_data_port() const { return last_; }

 private:
  std::uint8_t last_ = 0;
};

}  // namespace zed
