#pragma once
// Shapes described by a signed distance (negative inside), the material of
// the name logo's letters. Combined with min (union) and max (cut), they
// stay exact enough for the rim and the bevel, which read the distance
// near the outline only.
#include <algorithm>
#include <cmath>

namespace zed::art {

inline double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Rounded box centred at (cx, cy) with half sizes hx, hy and corner radius r.
inline double round_box(double px, double py, double cx, double cy, double hx, double hy, double r) {
  const double qx = std::abs(px - cx) - hx + r;
  const double qy = std::abs(py - cy) - hy + r;
  return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// A box with corners (x0, y0) .. (x1, y1), edges at pixel boundaries.
inline double box(double px, double py, double x0, double y0, double x1, double y1, double r) {
  return round_box(px, py, (x0 + x1) / 2.0, (y0 + y1) / 2.0, (x1 - x0) / 2.0, (y1 - y0) / 2.0, r);
}

// A stroke of the given width along the outline of a rounded rectangle
// whose outer edges are x0..x1, y0..y1; the radii of its centre line are
// given per corner, top left first, clockwise.
inline double ring(double px, double py, double x0, double y0, double x1, double y1, const double (&radius)[4],
                   double stroke) {
  const double h = stroke / 2.0;
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  const double r = px < cx ? (py < cy ? radius[0] : radius[3]) : (py < cy ? radius[1] : radius[2]);
  return std::abs(round_box(px, py, cx, cy, (x1 - x0) / 2.0 - h, (y1 - y0) / 2.0 - h, r)) - h;
}

// A stroke with round ends from (ax, ay) to (bx, by).
inline double segment(double px, double py, double ax, double ay, double bx, double by, double radius) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return length(px - ax - t * dx, py - ay - t * dy) - radius;
}

// What remains of shape d outside shape cut.
inline double without(double d, double cut) { return std::max(d, -cut); }

}  // namespace zed::art
