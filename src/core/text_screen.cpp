/*
 * Keeps a grid of character and attribute cells and a cursor; put() leaves an in-range cursor in
 * range, so the next byte needs no bounds check.
 */
#include "core/text_screen.hpp"

#include <algorithm>

namespace zed {

void TextScreen::clear() {
  chars.fill(' ');
  attrs.fill(0x07);
  cursor_row = 0;
  cursor_column = 0;
}

void TextScreen::put(std::uint8_t byte, std::uint8_t attr) {
  auto line_feed = [this] {
    if (++cursor_row < rows) return;
    cursor_row = rows - 1;
    std::copy(chars.begin() + columns, chars.end(), chars.begin());
    std::copy(attrs.begin() + columns, attrs.end(), attrs.begin());
    std::fill(chars.end() - columns, chars.end(), static_cast<std::uint8_t>(' '));
    std::fill(attrs.end() - columns, attrs.end(), static_cast<std::uint8_t>(0x07));
  };
  switch (byte) {
    case 0x0D: cursor_column = 0; return;
    case 0x0A: line_feed(); return;
    case 0x07: return;
    default: break;
  }
  const auto cell = static_cast<std::size_t>(cursor_row * columns + cursor_column);
  chars[cell] = byte;
  attrs[cell] = attr;
  // The wrap comes with the 80th character, not the 81st: a byte drawn at row 24, column 79
  // scrolls at once.
  if (++cursor_column == columns) {
    cursor_column = 0;
    line_feed();
  }
}

}  // namespace zed
