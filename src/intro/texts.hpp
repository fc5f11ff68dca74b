#pragma once
// The texts of the intro: the opening lines and the credits with their
// places and the closing message, made from the greeting; the two
// start-up messages and the module's name, as the bytes they are.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "art/greeting_pictures.hpp"
#include "greeting/greeting.hpp"

namespace zed {

struct SceneText {
  std::string text;  // only 'A'..'Z' are drawn
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

struct IntroTexts {
  std::vector<SceneText> opening;  // at most 4 (line glow), in the order of drawing
  std::vector<SceneText> credits;  // at most 11 (letter glow)
  // '$'-terminated, code page 437, each line ended by CR LF.
  std::vector<std::uint8_t> end_message;
};

// The texts of a greeting that check_greeting accepts.
IntroTexts intro_texts(const Greeting& g);
// The original greeting's.
const IntroTexts& default_intro_texts();

// What the six pictures draw of a greeting that check_greeting accepts.
PictureTexts picture_texts(const Greeting& g);

// '$'-terminated, code page 437.
std::span<const std::uint8_t> sound_driver_message();
std::span<const std::uint8_t> module_load_message();
const char* module_file_name();

}  // namespace zed
