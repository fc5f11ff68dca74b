/*
 * Describes each character of the name logo as a signed distance, negative inside the letter.
 * Strokes are joined with std::min, clipped with std::max and hollowed with without; the helpers
 * build the bowls, arches and stems that the table entries combine. A caller finds an entry
 * through logo_letter, asks its width to place the letter, then its shape for single points.
 * Letter widths follow LogoMetrics, so a narrower counter moves the right-hand strokes and the
 * width together. Joined strokes overlap, because draw_name shades a depth under one pixel as rim
 * and strokes that merely touched would show a seam.
 */
#include "art/logo_letters.hpp"

#include <array>

#include "art/distance_shapes.hpp"

namespace zed::art {

namespace {

constexpr double T = logo_top;
constexpr double B = logo_bottom;
constexpr double A = logo_ascender;
constexpr double D = logo_descender;

// These are radii of a stroke's centre line. With a stroke of 14, a radius of 8 gives 8 + 7 = 15
// on the outside, which is outer_radius; that constant does not follow the stroke, so the two must
// be changed together.
constexpr double round_corners[4] = {8.0, 8.0, 8.0, 8.0};
// A stem that meets a bowl keeps a square corner there.
constexpr double shoulder_corners[4] = {1.0, 8.0, 8.0, 8.0};
constexpr double foot_corners[4] = {8.0, 8.0, 1.0, 8.0};
// The outer corner radius of a bowl: its centre line's radius plus half a stroke.
constexpr double outer_radius = 15.0;

// Taking the maximum keeps only what lies in the rows T to B. A cut edge counts as real outline:
// one row below T the distance is at least -1, so the shading gives it the same rim as a curved
// side.
double within_lines(double py, double d) { return std::max(d, std::max(T - py, py - B)); }
double within_rows(double py, double d, double y0, double y1) { return std::max(d, std::max(y0 - py, py - y1)); }

double bowl(double px, double py, double o, const LogoMetrics& m) {
  // The width is two strokes and a counter: 42 columns at the widest setting, as many as the rows
  // from T to B, and 34 when the counter is 6.
  return ring(px, py, o, T, o + m.bowl(), B, round_corners, m.stroke);
}
// A stem of the letter's stroke from row y0 to row y1, its left edge at x.
double stem(double px, double py, double x, double y0, double y1, const LogoMetrics& m, double r = 1.5) {
  return box(px, py, x, y0, x + m.stroke, y1, r);
}
// The arch of n, h and m: a bowl open at the bottom, square where it leaves its stem.
double arch(double px, double py, double x0, double x1, const double (&corners)[4], const LogoMetrics& m) {
  // The ring is closed, but its lower side lies in rows 128 to 142, below the baseline. Callers
  // must clip the result with within_lines, or that side would show.
  return ring(px, py, x0, T, x1, B + 20.0, corners, m.stroke);
}
// The bottom stroke of a bowl from x0 to x1 whose top edge is row y.
double floor_stroke(double px, double py, double x0, double x1, double y, const LogoMetrics& m) {
  // The ring is 40 rows high so that its upper side falls well above y, where the maximum cuts it
  // away. For the t, y is 108: the ring spans rows 82 to 122 and only 108 to 122 remain.
  return std::max(ring(px, py, x0, y + m.stroke - 40.0, x1, y + m.stroke, round_corners, m.stroke), y - py);
}
// The top stroke of a bowl from x0 to x1 whose top edge is row y.
double roof_stroke(double px, double py, double x0, double x1, double y, const LogoMetrics& m) {
  return std::max(ring(px, py, x0, y, x1, y + 40.0, round_corners, m.stroke), py - (y + m.stroke));
}
double diagonal(double px, double py, double ax, double ay, double bx, double by, const LogoMetrics& m) {
  // The half width is 7.5 for a stroke of 14, so diagonals are one pixel thicker than stems.
  return segment(px, py, ax, ay, bx, by, m.stroke / 2.0 + 0.5);
}
// The v: two diagonals meeting below the baseline, cut at the lines.
double vee(double px, double py, double o, const LogoMetrics& m) {
  // The strokes start 6 columns in from either side of the letter's width of w + 6. With w = 42
  // they run from columns 6 and 42 to column 24, and starting 6 rows above T lets the clip give
  // them flat tops.
  const double w = m.bowl();
  const double left = diagonal(px, py, o + 6.0, T - 6.0, o + (w + 6.0) / 2.0, B + 2.0, m);
  const double right = diagonal(px, py, o + w, T - 6.0, o + (w + 6.0) / 2.0, B + 2.0, m);
  return within_lines(py, std::min(left, right));
}

double bowl_width(const LogoMetrics& m) { return m.bowl(); }
double stem_width(const LogoMetrics& m) { return m.stroke; }
double diagonal_width(const LogoMetrics& m) { return m.bowl() + 6.0; }

const std::array<LogoLetter, 29>& letters() {
  // The table is static because logo_letter hands out pointers into it. The lambdas capture
  // nothing, which lets them convert to plain function pointers, so whatever a shape needs must
  // come through its arguments. The trailing flags are round_left, open_right and ink, in that
  // order.
  static const std::array<LogoLetter, 29> table = {{
      {'a', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         return std::min(bowl(px, py, o, m), box(px, py, o + m.bowl() - m.stroke, T, o + m.bowl(), B, 1.0));
       },
       true},
      {'b', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) { return std::min(bowl(px, py, o, m), stem(px, py, o, A, B, m)); }},
      {'c', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double w = m.bowl();
         // Removes the right side between the top and bottom strokes, rows 94 to 108. The box goes
         // one column past the stroke on both sides, so no thin edge is left standing.
         return without(bowl(px, py, o, m), box(px, py, o + w - m.stroke - 1.0, T + m.stroke, o + w + 1.0, B - m.stroke, 0.0));
       },
       true},
      {'d', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         return std::min(bowl(px, py, o, m), stem(px, py, o + m.bowl() - m.stroke, A, B, m));
       },
       true},
      {'e', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double w = m.bowl(), s = m.stroke;
         const double outer = box(px, py, o, T, o + w, B, outer_radius);
         // Eye and mouth have fixed rows because three strokes of 14 would fill the whole height
         // of 42. From the top the rows divide into 11 of roof, 8 of eye, 7 of crossbar, 5 of
         // mouth and 11 of floor.
         const double eye = box(px, py, o + s, T + 11.0, o + w - s, T + 19.0, 2.0);
         const double mouth = box(px, py, o + s, T + 26.0, o + w + 1.0, T + 31.0, 1.0);
         return without(without(outer, eye), mouth);
       },
       true},
      {'f', [](const LogoMetrics& m) { return m.bowl() - 4.0; },
       [](double px, double py, double o, const LogoMetrics& m) {
         const double s = m.stroke;
         const double arm = roof_stroke(px, py, o + 4.0, o + m.bowl() - 4.0, A, m);
         const double bar = box(px, py, o, T, o + s + 14.0, T + 10.0, 1.0);
         // The stem starts 8 rows below the ascender line, because its nearly square top would
         // otherwise fill the arm's round outer corner. The arm covers rows 62 to 76, so the two
         // still overlap.
         return std::min(std::min(stem(px, py, o + 4.0, A + 8.0, B, m), arm), bar);
       }},
      {'g', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double w = m.bowl();
         const double tail = floor_stroke(px, py, o, o + w, D - m.stroke, m);
         // Ending the stem 8 rows above the descender line keeps the tail's outer corner round; j
         // and t shorten their stems for the same reason.
         return std::min(std::min(bowl(px, py, o, m), stem(px, py, o + w - m.stroke, T, D - 8.0, m)), tail);
       },
       true},
      {'h', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         return std::min(stem(px, py, o, A, B, m), within_lines(py, arch(px, py, o, o + m.bowl(), shoulder_corners, m)));
       }},
      {'i', stem_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double dot = box(px, py, o, 62.0, o + m.stroke, 75.0, 3.0);
         return std::min(stem(px, py, o, T, B, m), dot);
       }},
      {'j', [](const LogoMetrics& m) { return m.stroke + 10.0; },
       [](double px, double py, double o, const LogoMetrics& m) {
         // The tail needs 10 columns to the left of the stem, so the stem is shifted by as much as
         // the width adds to the stroke.
         const double x = o + 10.0;
         const double dot = box(px, py, x, 62.0, x + m.stroke, 75.0, 3.0);
         const double tail = floor_stroke(px, py, o, x + m.stroke, D - m.stroke, m);
         return std::min(std::min(stem(px, py, x, T, D - 8.0, m), tail), dot);
       }},
      {'k', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double s = m.stroke, w = m.bowl();
         const double upper = diagonal(px, py, o + s - 3.0, 106.0, o + w - 7.0, T - 6.0, m);
         // At w = 42 this stroke starts at column 17, row 98, exactly on the centre line of the
         // upper one, so the leg branches off the arm and not off the stem.
         const double lower = diagonal(px, py, o + s + 3.0, 98.0, o + w - 7.0, B + 6.0, m);
         return std::min(stem(px, py, o, A, B, m), within_lines(py, std::min(upper, lower)));
       },
       false, true},
      {'l', stem_width, [](double px, double py, double o, const LogoMetrics& m) { return stem(px, py, o, A, B, m); }},
      {'m', [](const LogoMetrics& m) { return 3.0 * m.stroke + 2.0 * m.counter; },
       [](double px, double py, double o, const LogoMetrics& m) {
         // Two humps whose open lower sides are the three stems.
         const double w = m.bowl();
         const double hump1 = arch(px, py, o, o + w, shoulder_corners, m);
         // The second hump starts one stroke and one counter to the right, so its left leg
         // coincides with the first hump's right leg. At the widest setting the humps span columns
         // 0 to 42 and 28 to 70, sharing 28 to 42.
         const double hump2 = arch(px, py, o + m.stroke + m.counter, o + m.stroke + m.counter + w, round_corners, m);
         return within_lines(py, std::min(hump1, hump2));
       }},
      {'n', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         return within_lines(py, arch(px, py, o, o + m.bowl(), shoulder_corners, m));
       }},
      {'o', bowl_width, [](double px, double py, double o, const LogoMetrics& m) { return bowl(px, py, o, m); }, true},
      {'p', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) { return std::min(bowl(px, py, o, m), stem(px, py, o, T, D, m)); }},
      {'q', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         return std::min(bowl(px, py, o, m), stem(px, py, o + m.bowl() - m.stroke, T, D, m));
       },
       true},
      {'r', [](const LogoMetrics& m) { return m.bowl() - 4.0; },
       [](double px, double py, double o, const LogoMetrics& m) {
         const double x1 = o + m.bowl() - 4.0;
         const double hump = within_lines(py, arch(px, py, o, x1, shoulder_corners, m));
         // Takes away the right leg below the top stroke, leaving the short arm of the r.
         return without(hump, box(px, py, x1 - m.stroke - 1.0, T + m.stroke, x1 + 1.0, B + 21.0, 0.0));
       }},
      {'s', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double w = m.bowl(), s = m.stroke;
         const double outer = box(px, py, o, T, o + w, B, outer_radius);
         // The upper notch opens to the right and the lower one to the left, each running one
         // column past the edge to break the outline. The rows divide into 11, 7, 6, 7 and 11.
         const double upper = box(px, py, o + s, T + 11.0, o + w + 1.0, T + 18.0, 2.0);
         const double lower = box(px, py, o - 1.0, T + 24.0, o + w - s, T + 31.0, 2.0);
         return without(without(outer, upper), lower);
       }},
      {'t', [](const LogoMetrics& m) { return m.bowl() - 6.0; },
       [](double px, double py, double o, const LogoMetrics& m) {
         const double s = m.stroke;
         const double bar = box(px, py, o, T, o + s + 14.0, T + 10.0, 1.0);
         const double foot = floor_stroke(px, py, o + 4.0, o + m.bowl() - 6.0, B - s, m);
         return std::min(std::min(stem(px, py, o + 4.0, A + 6.0, B - 8.0, m), bar), foot);
       }},
      {'u', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         // The ring starts 20 rows above T, so its top side, rows 60 to 74, is clipped off and two
         // open stems remain.
         return within_lines(py, ring(px, py, o, T - 20.0, o + m.bowl(), B, foot_corners, m.stroke));
       }},
      {'v', diagonal_width, vee, false, true},
      {'w', [](const LogoMetrics& m) { return 2.0 * m.bowl() - 6.0; },
       [](double px, double py, double o, const LogoMetrics& m) {
         // The second v starts at w - 12 and is w + 6 wide, so it ends at 2w - 6, the width given
         // above. With w = 42 that is 30 + 48 = 78.
         return std::min(vee(px, py, o, m), vee(px, py, o + m.bowl() - 12.0, m));
       },
       false, true},
      {'x', diagonal_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double w = m.bowl();
         const double down = diagonal(px, py, o + 6.0, T - 6.0, o + w, B + 6.0, m);
         const double up = diagonal(px, py, o + w, T - 6.0, o + 6.0, B + 6.0, m);
         return within_lines(py, std::min(down, up));
       },
       false, true},
      {'y', diagonal_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double w = m.bowl();
         const double vertex = o + (w + 6.0) / 2.0;
         const double left = diagonal(px, py, o + 6.0, T - 6.0, vertex, B + 2.0, m);
         // The right arm goes on through the vertex into the descender.
         const double right = diagonal(px, py, o + w, T - 6.0, vertex - 7.5 * (w - 6.0) / 36.0, D + 2.0, m);
         return within_rows(py, std::min(left, right), T, D);
       },
       false, true},
      {'z', bowl_width,
       [](double px, double py, double o, const LogoMetrics& m) {
         const double w = m.bowl();
         const double bars = std::min(box(px, py, o, T, o + w, T + 12.0, 1.5), box(px, py, o, B - 12.0, o + w, B, 1.5));
         // The ends lie 9 pixels inside the corners and the radius is 7, so the round caps stay 2
         // pixels within the outline of the bars.
         return std::min(bars, segment(px, py, o + w - 9.0, T + 9.0, o + 9.0, B - 9.0, 7.0));
       }},
      {'-', [](const LogoMetrics&) { return 22.0; },
       [](double px, double py, double o, const LogoMetrics&) { return box(px, py, o, 96.0, o + 22.0, 106.0, 1.5); }},
      {'\'', [](const LogoMetrics&) { return 14.0; },
       [](double px, double py, double o, const LogoMetrics& m) {
         // A wedge from a stroke-wide head to a point, leaning left.
         return std::min(box(px, py, o, 62.0, o + m.stroke, 72.0, 3.0), diagonal(px, py, o + 9.0, 68.0, o + 5.0, 80.0, m) + 3.0);
       }},
      {' ', [](const LogoMetrics&) { return 20.0; }, [](double, double, double, const LogoMetrics&) { return 1e9; }, false,
       false, false},
  }};
  return table;
}

}  // namespace

// The match is exact, so a capital gives nullptr. layout uses the space's entry for any character
// not found, without checking the pointer, so that entry must stay in the table.
const LogoLetter* logo_letter(char c) {
  for (const LogoLetter& l : letters())
    if (l.c == c) return &l;
  return nullptr;
}

}  // namespace zed::art
