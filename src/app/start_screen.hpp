#pragma once
// What every host shows around the intro on the text screen: the command
// line as a user would have typed it, and how long the closing message
// stays up when no key ends it sooner.
#include <cstdint>
#include <string>

#include "core/text_screen.hpp"

namespace zed {

// 10 s of retraces: the closing message's hold in a window, a page and a
// recording alike.
inline constexpr std::uint64_t closing_message_retraces = 701;

// What a user would have seen in the console before the intro took over.
inline void type_command_line(TextScreen& screen, int argc, const char* const* argv) {
  std::string line = "$ zedoriay";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  line += "\r\n";
  for (char c : line) screen.put(static_cast<std::uint8_t>(c));
}

}  // namespace zed
