#pragma once
// The six pictures of the intro, drawn at start-up from the texts of one
// greeting: the letter sheet, the two announcements, the metal name logo,
// the backdrop and the cake. The texts arrive already folded and filled in
// by the greeting; the drawing is integer maths and basic IEEE arithmetic
// only, so the same texts give the same bytes on every machine and in the
// browser, and the default texts give the pictures the intro always had.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zed {

struct PictureTexts {
  std::string name;                 // the metal logo: 'a'..'z', single spaces, '-', '\''; 1..12 characters
  std::string date_line;            // first announcement: 'A'..'Z', '0'..'9', ' ', and . , ' ! ? - : / ; 1..24
  std::string announcement;         // second announcement: same alphabet and length
  std::array<std::string, 2> cake;  // the cake's two italic lines: 'A'..'Z', 'a'..'z', ' ', '-', '\''; 1..12 each
};

// Longest texts that the pictures hold.
inline constexpr std::size_t logo_max_characters = 12;
inline constexpr std::size_t display_line_max_characters = 24;
inline constexpr std::size_t cake_line_max_characters = 12;

// {"vima", "LE 28 AOUT C'EST ...", "L'ANNIVERSAIRE DE ...", {"HAPPY", "Zedoriay"}}
PictureTexts default_picture_texts();

enum class PictureId : std::uint8_t { font, date, zedoriay, name, backdrop, cake };

// The six pictures as 8-bit BMP files, the bytes the scenes use, indexed
// by PictureId.
struct PictureSet {
  std::array<std::vector<std::uint8_t>, 6> bmp;

  [[nodiscard]] const std::vector<std::uint8_t>& operator[](PictureId id) const { return bmp[static_cast<std::size_t>(id)]; }
};

// Draws the six pictures. Characters that a picture cannot draw leave a
// gap, texts longer than the limits above are cut at them, and an empty
// text draws nothing: whatever the texts, the pictures keep every fact the
// scenes rely on. The greeting refuses such texts before they come here.
PictureSet draw_pictures(const PictureTexts& texts);

// The pictures of the default texts, drawn once on first use.
const PictureSet& default_pictures();

// Whether each picture can draw a character; the greeting's checks ask
// these, so that what is accepted is exactly what is drawn. A space is
// drawable everywhere (the logo takes single spaces only).
bool logo_can_draw(char c);
bool display_face_can_draw(char c);
bool cake_can_draw(char c);

}  // namespace zed
