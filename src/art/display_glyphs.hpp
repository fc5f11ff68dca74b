#pragma once
// The letters of the square display face: capitals, digits and the marks
// . , ' ! ? - : / as straight strokes of a 3 x 3 pen on a cell 20 pixels
// tall, most of them 12 wide.
#include <vector>

namespace zed::art {

inline constexpr int display_pen = 3;
inline constexpr int display_height = 20;
inline constexpr int display_space_width = 6;

struct DisplayPoint {
  int x, y;  // top-left corner of the pen
};

struct DisplayGlyph {
  char c;
  int width;
  std::vector<std::vector<DisplayPoint>> strokes;
  // Dots are single pen squares whose corners are never chamfered.
  bool dot = false;
  // Whether the chamfers also cut the steps of diagonal strokes, which
  // thins them; the newer letters keep their diagonals whole.
  bool cut_diagonals = true;
};

// The glyph of c, or nullptr for the space and for what the face lacks.
const DisplayGlyph* display_glyph(char c);

}  // namespace zed::art
