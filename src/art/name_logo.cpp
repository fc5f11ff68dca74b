// The name logo: wide lower-case letters cut from a shape described by a
// signed distance (negative inside), then shaded as polished metal: a
// bright rim on the outline, a bevel lit from the upper left, and faces
// that mirror a sky above a dark horizon. The effects read the values as
// height and brightness, so the bevel is what later shows as relief.
#include <algorithm>
#include <cmath>

#include "art/canvas.hpp"

namespace zed::art {

namespace {

// The only values a logo pixel takes, darkest first.
constexpr std::uint8_t levels[13] = {20, 32, 44, 56, 68, 80, 84, 96, 112, 128, 144, 160, 168};

constexpr double top = 80.0;      // x-height line
constexpr double bottom = 122.0;  // one past the baseline row 121
constexpr double stroke = 14.0;

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Rounded box centred at (cx, cy) with half sizes hx, hy and corner radius r.
double round_box(double px, double py, double cx, double cy, double hx, double hy, double r) {
  const double qx = std::abs(px - cx) - hx + r;
  const double qy = std::abs(py - cy) - hy + r;
  return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// A box with corners (x0, y0) .. (x1, y1), edges at pixel boundaries.
double box(double px, double py, double x0, double y0, double x1, double y1, double r) {
  return round_box(px, py, (x0 + x1) / 2.0, (y0 + y1) / 2.0, (x1 - x0) / 2.0, (y1 - y0) / 2.0, r);
}

// A stroke of the logo's width along the outline of a rounded rectangle
// whose outer edges are x0..x1, y0..y1; the radii of its centre line are
// given per corner, top left first, clockwise.
double ring(double px, double py, double x0, double y0, double x1, double y1, const double (&radius)[4]) {
  const double h = stroke / 2.0;
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  const double r = px < cx ? (py < cy ? radius[0] : radius[3]) : (py < cy ? radius[1] : radius[2]);
  return std::abs(round_box(px, py, cx, cy, (x1 - x0) / 2.0 - h, (y1 - y0) / 2.0 - h, r)) - h;
}

constexpr double round_corners[4] = {8.0, 8.0, 8.0, 8.0};
// The first hump of the m keeps the square shoulder of its stem.
constexpr double shoulder_corners[4] = {1.0, 8.0, 8.0, 8.0};

double segment(double px, double py, double ax, double ay, double bx, double by, double radius) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return length(px - ax - t * dx, py - ay - t * dy) - radius;
}

double within_lines(double py, double d) { return std::max(d, std::max(top - py, py - bottom)); }

double letter_v(double px, double py) {
  const double r = stroke / 2.0 + 0.5;
  const double left = segment(px, py, 67.0, top - 6.0, 85.0, bottom + 2.0, r);
  const double right = segment(px, py, 103.0, top - 6.0, 85.0, bottom + 2.0, r);
  return within_lines(py, std::min(left, right));
}

double letter_i(double px, double py) {
  const double stem = box(px, py, 117.0, top, 131.0, bottom, 1.5);
  const double dot = box(px, py, 117.0, 62.0, 131.0, 75.0, 3.0);
  return std::min(stem, dot);
}

double letter_m(double px, double py) {
  // Two humps whose open lower sides are the three stems.
  const double hump1 = ring(px, py, 138.0, top, 180.0, bottom + 20.0, shoulder_corners);
  const double hump2 = ring(px, py, 166.0, top, 208.0, bottom + 20.0, round_corners);
  return within_lines(py, std::min(hump1, hump2));
}

double letter_a(double px, double py) {
  const double bowl = ring(px, py, 214.0, top, 256.0, bottom, round_corners);
  const double stem = box(px, py, 242.0, top, 256.0, bottom, 1.0);
  return std::min(bowl, stem);
}

double logo(double px, double py) {
  return std::min(std::min(letter_v(px, py), letter_i(px, py)), std::min(letter_m(px, py), letter_a(px, py)));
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

Image draw_name([[maybe_unused]] std::string_view name) {
  Image img(320, 200);
  for (int i = 0; i < 256; ++i) img.rgb[i][0] = img.rgb[i][1] = img.rgb[i][2] = static_cast<std::uint8_t>(i);
  constexpr double bevel = 3.0;
  // Light falls from the upper left.
  const double lx = -0.6, ly = -0.8;
  for (int y = 60; y < 124; ++y) {
    for (int x = 58; x < 258; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double d = logo(px, py);
      if (d >= 0.0) continue;
      const double depth = -d;
      const double gx = logo(px + 0.5, py) - logo(px - 0.5, py);
      const double gy = logo(px, py + 0.5) - logo(px, py - 0.5);
      const double g = length(gx, gy);
      const double facing = g > 1e-9 ? (gx * lx + gy * ly) / g : 0.0;
      double index;
      if (depth < 1.0) {
        index = facing > -0.3 ? 12.0 : 9.0;  // the polished rim
      } else if (depth < 1.0 + bevel) {
        index = 6.0 + 6.0 * facing;
      } else {
        index = face_index(py);
      }
      img.at(x, y) = level(index);
    }
  }
  return img;
}

}  // namespace zed::art
