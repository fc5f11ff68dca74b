#pragma once
// The 8 x 8 letters A..Z and the two ways in which text glows in: a whole
// line through the glow sequence (40 retraces), or one letter after the
// other (8 retraces per letter).
#include <array>
#include <cstdint>

#include "art/greeting_pictures.hpp"
#include "display/video_device.hpp"

namespace zed {

class PictureStore;

// The font picture's storage, over whose first 2,112 bytes the glyph
// sheet is built (8 rows of 264 bytes, 33 cells; A = 0 .. Z = 25).
struct TextState {
  static constexpr std::size_t font_picture_size = 3190;
  static constexpr std::size_t sheet_row = 264;
  static constexpr std::size_t sheet_size = 8 * sheet_row;

  // Copies in the set's font picture; without one, the default greeting's.
  explicit TextState(const PictureSet& pictures);
  TextState() : TextState(default_pictures()) {}
  std::array<std::uint8_t, font_picture_size> font_picture{};
  std::uint8_t glow_base = 0;

  [[nodiscard]] std::uint8_t sheet(std::size_t row, std::size_t column) const {
    return font_picture[row * sheet_row + column];
  }
};

inline constexpr std::array<std::uint8_t, 8> glow_sequence = {60, 61, 62, 63, 64, 65, 64, 63};

void build_glyph_sheet(VideoDevice& video, TextState& text);
void draw_glyph(VideoDevice& video, const TextState& text, std::uint8_t k, std::uint16_t x, std::uint16_t y);
void draw_text(VideoDevice& video, const TextState& text, const char* s, std::uint16_t x, std::uint16_t y);
void glow_line(VideoDevice& video, TextState& text, const char* s, std::uint16_t x, std::uint16_t y);
void glow_letter(VideoDevice& video, TextState& text, std::uint8_t k, std::uint16_t x, std::uint16_t y);
void glow_letters(VideoDevice& video, TextState& text, const char* s, std::uint16_t x, std::uint16_t y);

}  // namespace zed
