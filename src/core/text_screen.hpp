#pragma once
// The 80 x 25 text screen of mode 3, as the video memory holds it and as
// a host draws it: a character byte (code page 437) and an attribute byte
// per cell, and the cursor.
#include <array>
#include <cstdint>

namespace zed {

struct TextScreen {
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  std::array<std::uint8_t, columns * rows> chars{};
  std::array<std::uint8_t, columns * rows> attrs{};
  int cursor_row = 0;
  int cursor_column = 0;

  void clear();
  // Teletype output as the console writes it: CR, LF (scrolling at the
  // bottom), BEL (no mark on the screen), everything else drawn.
  void put(std::uint8_t byte, std::uint8_t attr = 0x07);
};

}  // namespace zed
