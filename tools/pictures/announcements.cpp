// The two announcement pictures: one line each in the square display face
// on the blue background.
#include "canvas.hpp"

namespace pictures {

Image draw_date() {
  Image img(320, 200);
  set_gradient_colours(img);
  fill_gradient(img);
  constexpr std::uint8_t red = 38;
  img.set_colour(red, 63, 0, 17);
  draw_display_text(img, "LE 28 AOUT C'EST ...", 26, 270, 68, 87, red);
  return img;
}

Image draw_zedoriay() {
  Image img(320, 200);
  set_gradient_colours(img);
  fill_gradient(img);
  constexpr std::uint8_t green = 45;
  img.set_colour(green, 0, 52, 12);
  draw_display_text(img, "L'ANNIVERSAIRE DE ...", 21, 295, 72, 92, green);
  return img;
}

}  // namespace pictures
