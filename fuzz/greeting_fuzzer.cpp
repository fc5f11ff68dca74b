// libFuzzer target: arbitrary bytes as a greeting file, through the
// reading and every check; a greeting that is accepted is dumped and read
// again (it must come back the same, and dump the same), its texts are
// made for the screen, and its six pictures are drawn. A refusal must be
// one line that names the file, the line and the column.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "art/greeting_pictures.hpp"
#include "greeting/dump_greeting.hpp"
#include "greeting/greeting_texts.hpp"
#include "greeting/read_greeting.hpp"
#include "intro/texts.hpp"

namespace {

constexpr std::string_view file_name = "fuzz.toml";

bool digits_then_colon(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == start || i >= s.size() || s[i] != ':') return false;
  ++i;
  return true;
}

// No control character of either set: a message is one line that a
// terminal shows as it is.
bool plain(std::string_view message) {
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto b = static_cast<unsigned char>(message[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // U+0080..U+009F, the second set of controls, in UTF-8.
    if (b == 0xC2 && i + 1 < message.size() && static_cast<unsigned char>(message[i + 1]) < 0xA0) return false;
  }
  return true;
}

// "fuzz.toml:LINE:COL: what", on one line.
bool located(std::string_view message) {
  if (message.substr(0, file_name.size() + 1) != "fuzz.toml:") return false;
  std::size_t i = file_name.size() + 1;
  if (!digits_then_colon(message, i) || !digits_then_colon(message, i)) return false;
  return message.substr(i, 1) == " " && message.size() > i + 1 && plain(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zed::Result<zed::Greeting> read = zed::read_greeting(text, file_name);
  if (!read) {
    if (!located(read.error())) std::abort();
    return 0;
  }
  const std::string dumped = zed::dump_greeting(read.value());
  const zed::Result<zed::Greeting> again = zed::read_greeting(dumped, file_name);
  if (!again || !(again.value() == read.value()) || zed::dump_greeting(again.value()) != dumped) std::abort();
  const zed::ScreenTexts screen = zed::screen_texts(read.value());
  for (const auto* lines : {&screen.opening, &screen.credits}) {
    for (const zed::PlacedLine& l : *lines) {
      // Every cell on the screen.
      if (!l.text.empty() && (l.x + 8 * (l.text.size() - 1) > 312 || l.y > 192)) std::abort();
    }
  }
  const zed::PictureSet pictures = zed::draw_pictures(zed::picture_texts(read.value()));
  if (pictures.bmp[0].size() != 3190) std::abort();
  for (std::size_t i = 1; i < pictures.bmp.size(); ++i) {
    if (pictures.bmp[i].size() != 65078) std::abort();
  }
  return 0;
}
