#pragma once
// The name logo's alphabet: wide lower-case letters a..z, the hyphen, the
// apostrophe and the space, each a signed distance in the logo's design
// space (pixels of an uncondensed logo), built from strokes of one width
// around bowls whose inner width, the counter, is what condensing narrows.
namespace zed::art {

// Rows of the design space: the x-height runs from logo_top to one past
// the baseline row (logo_bottom); ascenders rise to logo_ascender, and
// descenders reach down to logo_descender.
inline constexpr double logo_top = 80.0;
inline constexpr double logo_bottom = 122.0;
inline constexpr double logo_ascender = 62.0;
inline constexpr double logo_descender = 142.0;

struct LogoMetrics {
  double stroke = 14.0;
  double counter = 14.0;  // 6 when most condensed
  [[nodiscard]] double bowl() const { return 2.0 * stroke + counter; }
};

struct LogoLetter {
  char c = ' ';
  // The letter's width from its left edge o.
  double (*width)(const LogoMetrics&) = nullptr;
  // Distance of (px, py) from the letter whose left edge is at o.
  double (*shape)(double px, double py, double o, const LogoMetrics&) = nullptr;
  // A round left side stands a pixel closer to the letter before; an
  // open right side (the diagonals) a pixel further from the one after.
  bool round_left = false;
  bool open_right = false;
  bool ink = true;  // the space has none
};

// The letter of c, or nullptr for a character the logo does not draw.
const LogoLetter* logo_letter(char c);

}  // namespace zed::art
