// The square display face of the announcement pictures: capitals 20
// pixels tall drawn with a 3 x 3 square pen along straight strokes, the
// outer corners of their turns chamfered so that they read as machined.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "art/canvas.hpp"

namespace zed::art {

namespace {

constexpr int pen = 3;
constexpr int height = 20;
constexpr int gap = 3;
constexpr int space_width = 6;
// A full stop is a single pen square and is never chamfered.
constexpr std::uint8_t clip_corners = 1;
constexpr std::uint8_t keep_corners = 2;

struct Point {
  int x, y;  // top-left corner of the pen
};

struct Glyph {
  char c;
  int width;
  std::vector<std::vector<Point>> strokes;
};

// Right and bottom pen positions of a 12-pixel-wide cell, and the middle
// bar, a little above the centre as display faces have it.
constexpr int R = 9;
constexpr int B = 17;
constexpr int M = 8;

const std::vector<Glyph>& glyphs() {
  static const std::vector<Glyph> table = {
      {'A', 12, {{{0, B}, {0, 0}, {R, 0}, {R, B}}, {{0, M}, {R, M}}}},
      {'C', 12, {{{R, 0}, {0, 0}, {0, B}, {R, B}}}},
      {'D', 12, {{{0, 0}, {6, 0}, {R, 3}, {R, 14}, {6, B}, {0, B}, {0, 0}}}},
      {'E', 12, {{{R, 0}, {0, 0}, {0, B}, {R, B}}, {{0, M}, {7, M}}}},
      {'I', 3, {{{0, 0}, {0, B}}}},
      {'L', 12, {{{0, 0}, {0, B}, {R, B}}}},
      {'N', 12, {{{0, B}, {0, 0}, {R, B}, {R, 0}}}},
      {'O', 12, {{{0, 0}, {R, 0}, {R, B}, {0, B}, {0, 0}}}},
      {'R', 12, {{{0, B}, {0, 0}, {R, 0}, {R, M}, {0, M}}, {{4, M}, {R, 13}, {R, B}}}},
      {'S', 12, {{{R, 0}, {0, 0}, {0, M}, {R, M}, {R, B}, {0, B}}}},
      {'T', 11, {{{0, 0}, {8, 0}}, {{4, 0}, {4, B}}}},
      {'U', 12, {{{0, 0}, {0, B}, {R, B}, {R, 0}}}},
      {'V', 12, {{{0, 0}, {0, 10}, {3, B}, {6, B}, {R, 10}, {R, 0}}}},
      {'2', 12, {{{0, 0}, {R, 0}, {R, M}, {0, M}, {0, B}, {R, B}}}},
      {'8', 12, {{{0, 0}, {R, 0}, {R, B}, {0, B}, {0, 0}}, {{0, M}, {R, M}}}},
      {'\'', 3, {{{0, 0}, {0, 4}}}},
      {'.', 3, {{{0, B}, {0, B}}}},
  };
  return table;
}

const Glyph* find(char c) {
  for (const Glyph& g : glyphs())
    if (g.c == c) return &g;
  return nullptr;
}

int advance_of(char c) {
  const Glyph* g = find(c);
  return g != nullptr ? g->width : space_width;
}

// Integer rounding of a / b for b > 0.
int round_div(int a, int b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

void stamp(std::vector<std::uint8_t>& mask, int w, int x, int y, std::uint8_t kind) {
  for (int j = 0; j < pen; ++j)
    for (int i = 0; i < pen; ++i) mask[static_cast<std::size_t>((y + j) * w + x + i)] = kind;
}

}  // namespace

void draw_display_text(Image& img, std::string_view text, int x0, int x1, int y0, int y1, std::uint8_t colour) {
  int total = 0;
  for (std::size_t k = 0; k < text.size(); ++k) total += advance_of(text[k]) + (k + 1 < text.size() ? gap : 0);
  // The line is drawn into a mask first, so that the chamfers see whole
  // letters rather than single strokes.
  const int w = total;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * height), 0);
  int pen_x = 0;
  for (const char c : text) {
    if (const Glyph* g = find(c)) {
      for (const auto& stroke : g->strokes) {
        for (std::size_t s = 0; s + 1 < stroke.size(); ++s) {
          const Point a = stroke[s], b = stroke[s + 1];
          const int steps = std::max(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)), 1);
          for (int i = 0; i <= steps; ++i)
            stamp(mask, w, pen_x + a.x + round_div(i * (b.x - a.x), steps), a.y + round_div(i * (b.y - a.y), steps),
                  g->c == '.' ? keep_corners : clip_corners);
        }
      }
    }
    pen_x += advance_of(c) + gap;
  }
  auto set = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < height && mask[static_cast<std::size_t>(y * w + x)] != 0;
  };
  const int left = x0 + (x1 - x0 + 1 - w) / 2;
  const int top = y0 + (y1 - y0 + 1 - height) / 2;
  // Where a stroke turns a corner, the outer corner is cut by a 45-degree
  // chamfer two pixels long; the ends of strokes stay square.
  std::vector<std::uint8_t> cut(mask.size(), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!set(x, y) || mask[static_cast<std::size_t>(y * w + x)] != clip_corners) continue;
      for (const int sx : {-1, 1}) {
        for (const int sy : {-1, 1}) {
          const bool outer = !set(x - sx, y) && !set(x, y - sy);
          const bool turns = set(x + pen * sx, y) && set(x, y + pen * sy);
          if (!outer || !turns) continue;
          cut[static_cast<std::size_t>(y * w + x)] = 1;
          cut[static_cast<std::size_t>(y * w + x + sx)] = 1;
          cut[static_cast<std::size_t>((y + sy) * w + x)] = 1;
        }
      }
    }
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < w; ++x)
      if (set(x, y) && cut[static_cast<std::size_t>(y * w + x)] == 0) img.put(left + x, top + y, colour);
}

}  // namespace zed::art
