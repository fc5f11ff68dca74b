/*
 * Turns a greeting into placed screen lines and a printable closing message, and hands out the
 * fixed start-up messages as views of static arrays.
 */
#include "intro/texts.hpp"

#include "greeting/greeting_texts.hpp"

namespace zed {
namespace {

std::vector<SceneText> scene_texts(const std::vector<PlacedLine>& lines) {
  std::vector<SceneText> texts;
  for (const PlacedLine& l : lines) texts.push_back({l.text, l.x, l.y});
  return texts;
}

constexpr std::uint8_t sound_driver_bytes[] = "Cannot initialize sound driver... Need SB,SBPRO, or GUS...\r\n\a$";
constexpr std::uint8_t module_load_bytes[] = "Unable to load ZEDORI.MOD...\r\n\a$";

// N counts the literal's closing zero, so N - 1 ends the span on the '$': "Hi$" has N = 4 and
// gives 3 bytes.
template <std::size_t N>
std::span<const std::uint8_t> without_nul(const std::uint8_t (&bytes)[N]) {
  return {bytes, N - 1};
}

}  // namespace

IntroTexts intro_texts(const Greeting& g) {
  ScreenTexts s = screen_texts(g);
  IntroTexts t;
  t.opening = scene_texts(s.opening);
  t.credits = scene_texts(s.credits);
  t.end_message = std::move(s.closing);
  // Printing ends at the first '$', so the closing text must not hold one of its own.
  t.end_message.push_back('$');
  return t;
}

// Built on the first call; later calls return the same object.
const IntroTexts& default_intro_texts() {
  static const IntroTexts texts = intro_texts(default_greeting());
  return texts;
}

PictureTexts picture_texts(const Greeting& g) {
  return {logo_text(g), display_text(g.date_line, g), display_text(g.announcement, g),
          {cake_text(g.cake[0], g), cake_text(g.cake[1], g)}};
}

std::span<const std::uint8_t> sound_driver_message() { return without_nul(sound_driver_bytes); }
std::span<const std::uint8_t> module_load_message() { return without_nul(module_load_bytes); }
const char* module_file_name() { return "ZEDORI.MOD"; }

}  // namespace zed
