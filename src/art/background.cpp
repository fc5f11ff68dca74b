// The blue diagonal background, and the backdrop picture that is nothing
// but the background plus the colours into which the text glows.
#include "art/canvas.hpp"

namespace zed::art {

namespace {

// Blue level 42 sits out of order in entry 2; 32..41 follow in 3..12 and
// 43..63 in 13..33, so the top-left corner (63) is entry 33 and the
// bottom-right corner (32) entry 3.
std::uint8_t entry_of_level(int level) {
  if (level == 42) return 2;
  return static_cast<std::uint8_t>(level < 42 ? level - 29 : level - 30);
}

}  // namespace

void set_gradient_colours(Image& img) {
  for (int level = 32; level <= 63; ++level) img.set_colour(entry_of_level(level), 0, 0, level);
}

void fill_gradient(Image& img) {
  // One level per 20 columns and per 12.5 rows: 63 - floor(x/20 + y/12.5).
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.at(x, y) = entry_of_level(63 - (5 * x + 8 * y) / 100);
}

Image draw_backdrop() {
  Image img(320, 200);
  set_gradient_colours(img);
  fill_gradient(img);
  // Letter edges (7 + glow base) run from dark teal to light blue, letter
  // bodies (15 + glow base) from blue through white to a light cyan.
  static constexpr int edges[6][3] = {{0, 11, 26}, {0, 18, 29}, {0, 23, 34}, {0, 31, 37}, {0, 35, 46}, {0, 40, 52}};
  static constexpr int bodies[6][3] = {{0, 23, 40}, {0, 32, 49}, {0, 47, 52}, {0, 57, 63}, {26, 63, 63}, {63, 63, 63}};
  for (int i = 0; i < 6; ++i) {
    img.set_colour(67 + i, edges[i][0], edges[i][1], edges[i][2]);
    img.set_colour(75 + i, bodies[i][0], bodies[i][1], bodies[i][2]);
  }
  return img;
}

}  // namespace zed::art
