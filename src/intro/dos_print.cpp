/*
 * Cuts the string once, then sends that same part to the screen, the console and the trace, so the
 * three agree.
 */
#include "intro/dos_print.hpp"

#include <algorithm>

#include "core/cp437.hpp"

namespace zed {

std::string dos_print(Machine& m, std::span<const std::uint8_t> dos_string) {
  // Without a '$' the whole span is printed.
  const auto end = std::find(dos_string.begin(), dos_string.end(), static_cast<std::uint8_t>('$'));
  const std::span<const std::uint8_t> text(dos_string.begin(), end);
  TextScreen& screen = m.video.text_screen();
  for (std::uint8_t b : text) screen.put(b);
  std::string utf8 = cp437_to_utf8(text);
  m.console.write(utf8);
  m.trace.print(utf8);
  return utf8;
}

}  // namespace zed
