#pragma once
// What stands in for the keyboard controller: data port 0x60 holds the
// set-1 scan code of a key event (a press gives its code, Esc is 1; a
// release gives the code OR 0x80). The host feeds it at the start of
// every retrace; the intro only reads it.
//
// The port shows the last event, but no event is lost to a reader: events
// that come while the port still holds one that no read has seen wait in
// a short queue, and each read lets the next one through. An event that
// nobody reads for a whole retrace after its successor came gives way to
// it, as when no program polls the port, so keys pressed long before a
// loop looks at the port are not played back to it later. A loop that
// reads once per retrace therefore sees a press and release that came
// within one retrace, and a held key reads as held.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zed {

inline constexpr std::uint8_t scan_escape = 0x01;

class KeyboardController {
 public:
  // A key event; the same code again (a held key's repeat) changes
  // nothing the port could show.
  void key_event(std::uint8_t scan_code);
  // The code the port holds; the read lets the next waiting event in.
  std::uint8_t read_data_port();
  // Told at the start of every retrace, before that retrace's key events.
  void retrace_began();

  // Events waiting behind the one the port shows.
  [[nodiscard]] std::size_t waiting() const { return count_ - 1; }

 private:
  // A keyboard's own buffer holds 16 codes; when it is full the oldest
  // waiting code is dropped, so the last event always arrives.
  static constexpr std::size_t capacity = 16;
  void advance();

  std::array<std::uint8_t, capacity> codes_{};  // codes_[head_] is on the port
  std::size_t head_ = 0;
  std::size_t count_ = 1;
  bool seen_ = true;  // the port's code has been read (or is the power-on 0)
  // Retraces begun since the port's code had a waiting successor.
  unsigned unread_retraces_ = 0;
};

}  // namespace zed
