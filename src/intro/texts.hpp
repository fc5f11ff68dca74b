#pragma once
// The texts of the intro: the fifteen scene texts with their places, the
// closing message and the two start-up messages, as the bytes they are.
#include <array>
#include <cstdint>
#include <span>

namespace zed {

struct SceneText {
  const char* text;  // NUL-terminated; only 'A'..'Z' are drawn
  std::uint16_t x;
  std::uint16_t y;
};

// Texts 1..4 (line glow) and 5..15 (letter glow), in the order of drawing.
const std::array<SceneText, 4>& opening_texts();
const std::array<SceneText, 11>& credits_texts();

// '$'-terminated, code page 437.
std::span<const std::uint8_t> end_message();
std::span<const std::uint8_t> sound_driver_message();
std::span<const std::uint8_t> module_load_message();
const char* module_file_name();

}  // namespace zed
