// The name logo: wide lower-case letters (logo_letters) cut from a shape
// described by a signed distance (negative inside), then shaded as
// polished metal: a bright rim on the outline, a bevel lit from the upper
// left, and faces that mirror a sky above a dark horizon. The effects read
// the values as height and brightness, so the bevel is what later shows as
// relief. A long name is first condensed (narrower counters and gaps),
// then, if it still does not fit, drawn smaller as a whole.
#include <algorithm>
#include <cmath>
#include <vector>

#include "art/canvas.hpp"
#include "art/distance_shapes.hpp"
#include "art/logo_letters.hpp"

namespace zed::art {

namespace {

// The only values a logo pixel takes, darkest first.
constexpr std::uint8_t levels[13] = {20, 32, 44, 56, 68, 80, 84, 96, 112, 128, 144, 160, 168};

constexpr double top = logo_top;
constexpr double bottom = logo_bottom;

// The logo is centred on (158.5, 101), the middle of the default name's
// letters; it may span 273 columns, x 22..295, where the light path
// reaches every row of the letters.
constexpr double centre_x = 158.5;
constexpr double centre_y = 101.0;
constexpr double widest = 273.0;
// How far around a letter's box its distance can still matter.
constexpr double reach = 10.0;

struct Placed {
  const LogoLetter* letter;
  double o;       // left edge, design space
  double x0, x1;  // columns of the screen that the letter can affect
};

struct Layout {
  LogoMetrics metrics;
  double scale = 1.0;
  std::vector<Placed> letters;  // left to right, spaces left out

  [[nodiscard]] double screen_x(double qx) const { return centre_x + (qx - centre_x) * scale; }
  [[nodiscard]] double screen_y(double qy) const { return centre_y + (qy - centre_y) * scale; }
  [[nodiscard]] double design_x(double px) const { return scale == 1.0 ? px : centre_x + (px - centre_x) / scale; }
  [[nodiscard]] double design_y(double py) const { return scale == 1.0 ? py : centre_y + (py - centre_y) / scale; }
};

// Places the letters with the widest counters that fit, optical gaps
// between them (a pixel less before a round side, one more after a
// diagonal one), and the scale at which the narrowest setting fits.
Layout layout(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  Layout out;
  std::vector<std::pair<const LogoLetter*, double>> placed;
  double width = 0.0;
  for (int counter = 14; counter >= 6; --counter) {
    out.metrics.counter = counter;
    const double gap = 7.0 - static_cast<double>((14 - counter) / 4);
    placed.clear();
    double pen = 0.0;
    const LogoLetter* before = nullptr;
    for (const char c : name) {
      const LogoLetter* l = logo_letter(c);
      if (l == nullptr) l = logo_letter(' ');
      if (before != nullptr) pen += gap - (l->round_left ? 1.0 : 0.0) + (before->open_right ? 1.0 : 0.0);
      placed.emplace_back(l, pen);
      pen += l->width(out.metrics);
      before = l;
    }
    width = pen;
    if (width <= widest) break;
  }
  const double left = std::floor((317.0 - width) / 2.0);
  if (width > widest) out.scale = widest / width;
  for (const auto& [l, o] : placed) {
    if (!l->ink) continue;
    const double x0 = out.screen_x(left + o - reach), x1 = out.screen_x(left + o + l->width(out.metrics) + reach);
    out.letters.push_back({l, left + o, x0, x1});
  }
  return out;
}

// The distance, in screen pixels, of design point (qx, qy) from the
// letters [first, last).
double distance(const Layout& layout, std::size_t first, std::size_t last, double qx, double qy) {
  double d = 1e9;
  for (std::size_t k = first; k < last; ++k) {
    const Placed& p = layout.letters[k];
    d = std::min(d, p.letter->shape(qx, qy, p.o, layout.metrics));
  }
  return layout.scale == 1.0 ? d : d * layout.scale;
}

std::uint8_t level(double index) {
  const int i = static_cast<int>(std::floor(index + 0.5));
  return levels[std::clamp(i, 0, 12)];
}

// The faces reflect a bright sky that darkens towards a hard horizon a
// little below the middle, and a ground that lightens again towards the
// baseline: the chrome look, in bands that run across every letter.
double face_index(double py) {
  const double t = std::clamp((py - top) / (bottom - top), -0.3, 1.0);
  if (t < 0.55) return 12.0 - 12.0 * t;
  return 0.5 + 17.0 * (t - 0.55);
}

}  // namespace

Image draw_name(std::string_view name) {
  Image img(320, 200);
  for (int i = 0; i < 256; ++i) img.rgb[i][0] = img.rgb[i][1] = img.rgb[i][2] = static_cast<std::uint8_t>(i);
  const Layout shape = layout(name);
  if (shape.letters.empty()) return img;
  constexpr double bevel = 3.0;
  // Light falls from the upper left.
  const double lx = -0.6, ly = -0.8;
  const int y0 = std::max(40, static_cast<int>(std::floor(shape.screen_y(logo_ascender))) - 2);
  const int y1 = std::min(160, static_cast<int>(std::ceil(shape.screen_y(logo_descender))) + 2);
  const int x0 = std::max(8, static_cast<int>(std::floor(shape.letters.front().x0)));
  const int x1 = std::min(311, static_cast<int>(std::ceil(shape.letters.back().x1)));
  std::size_t first = 0, last = 0;
  for (int x = x0; x <= x1; ++x) {
    const double px = x + 0.5;
    // The letters whose neighbourhood covers this column.
    while (first < shape.letters.size() && shape.letters[first].x1 < px) ++first;
    while (last < shape.letters.size() && shape.letters[last].x0 <= px) ++last;
    if (first >= last) continue;
    const double qx = shape.design_x(px);
    const double qx_left = shape.design_x(px - 0.5), qx_right = shape.design_x(px + 0.5);
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5;
      const double qy = shape.design_y(py);
      const double d = distance(shape, first, last, qx, qy);
      if (d >= 0.0) continue;
      const double depth = -d;
      const double gx = distance(shape, first, last, qx_right, qy) - distance(shape, first, last, qx_left, qy);
      const double gy = distance(shape, first, last, qx, shape.design_y(py + 0.5)) -
                        distance(shape, first, last, qx, shape.design_y(py - 0.5));
      const double g = length(gx, gy);
      const double facing = g > 1e-9 ? (gx * lx + gy * ly) / g : 0.0;
      double index;
      if (depth < 1.0) {
        index = facing > -0.3 ? 12.0 : 9.0;  // the polished rim
      } else if (depth < 1.0 + bevel) {
        index = 6.0 + 6.0 * facing;
      } else {
        index = face_index(qy);
      }
      img.at(x, y) = level(index);
    }
  }
  return img;
}

}  // namespace zed::art
