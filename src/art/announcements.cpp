// The two announcement pictures: one line each in the square display face
// on the blue background, in the picture's one text colour.
#include "art/canvas.hpp"

namespace zed::art {
namespace {

struct Announcement {
  std::string_view text;
  int x0, x1, y0, y1;  // the box the line fills
  std::uint8_t entry;  // its colour-table entry
  std::uint8_t r, g, b;
};

Image draw_announcement(const Announcement& a) {
  Image img(320, 200);
  set_gradient_colours(img);
  fill_gradient(img);
  img.set_colour(a.entry, a.r, a.g, a.b);
  draw_display_text(img, a.text, a.x0, a.x1, a.y0, a.y1, a.entry);
  return img;
}

}  // namespace

Image draw_date(std::string_view line) { return draw_announcement({line, 26, 270, 68, 87, 38, 63, 0, 17}); }

Image draw_zedoriay(std::string_view line) { return draw_announcement({line, 21, 295, 72, 92, 45, 0, 52, 12}); }

}  // namespace zed::art
