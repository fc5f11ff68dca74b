#pragma once
// The letters on the side of the cake: capitals A..Z, 11 rows from the cap
// line to the baseline, lower case a..z with ascenders, x-height and
// descenders, the hyphen, the apostrophe and the space, as rows of '#' on
// cells mostly 7 or 8 columns wide, with strokes two pixels thick.
namespace zed::art {

inline constexpr int cake_letter_rows = 13;
// Row 9 is the last above the baseline; rows 10..12 are descenders.
inline constexpr int cake_baseline_row = 9;

struct CakeLetter {
  char c;
  const char* rows[cake_letter_rows];  // top row first; a missing row is empty
};

// The letter of c, or nullptr for a character the cake does not draw.
const CakeLetter* cake_letter(char c);
// Its width: the longest of its rows.
int cake_letter_width(const CakeLetter& l);

}  // namespace zed::art
