// The square display face of the announcement pictures (display_glyphs):
// capitals 20 pixels tall drawn with a 3 x 3 square pen along straight
// strokes, the outer corners of their turns chamfered so that they read as
// machined. A line too long for the screen is condensed: its letters and
// gaps narrowed until it fits, never cut.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "art/canvas.hpp"
#include "art/display_glyphs.hpp"

namespace zed::art {

namespace {

constexpr int height = display_height;
// The columns a line may take: x 8..311.
constexpr int first_column = 8;
constexpr int widest = 304;
constexpr std::uint8_t clip_corners = 1;
constexpr std::uint8_t keep_corners = 2;

// Integer rounding of a / b for b > 0.
int round_div(int a, int b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

// How much a line is condensed: the letters' pen positions in twelfths of
// their drawn width, the gap between letters, and the pen, which narrows
// to 2 pixels only where the wide letters would otherwise close up.
struct Setting {
  int twelfths = 12;
  int gap = 3;
  int pen = display_pen;
  [[nodiscard]] int x(int design) const { return round_div(design * twelfths, 12); }
  [[nodiscard]] int advance(char c) const {
    const DisplayGlyph* g = display_glyph(c);
    return g != nullptr ? x(g->width - display_pen) + pen : x(display_space_width);
  }
  [[nodiscard]] int width(std::string_view text) const {
    int total = 0;
    for (std::size_t k = 0; k < text.size(); ++k) total += advance(text[k]) + (k + 1 < text.size() ? gap : 0);
    return total;
  }
};

// The widest setting in which the line fits, first narrowing the gaps;
// below nine twelfths the counters of M and W would close under the full
// pen, so the narrower one takes over there.
Setting fitting(std::string_view text) {
  Setting s;
  for (s.pen = display_pen; s.pen >= 2; --s.pen) {
    for (s.twelfths = 12; s.twelfths >= (s.pen == display_pen ? 9 : 6); --s.twelfths) {
      for (s.gap = 3; s.gap >= 2; --s.gap)
        if (s.width(text) <= widest) return s;
    }
  }
  s.twelfths = 4;
  s.gap = 1;
  return s;
}

void stamp(std::vector<std::uint8_t>& mask, int w, int x, int y, int pen, std::uint8_t kind) {
  for (int j = 0; j < pen; ++j)
    for (int i = 0; i < pen; ++i)
      if (x + i >= 0 && x + i < w && y + j >= 0 && y + j < height) mask[static_cast<std::size_t>((y + j) * w + x + i)] = kind;
}

}  // namespace

void draw_display_text(Image& img, std::string_view text, int x0, int x1, int y0, int y1, std::uint8_t colour) {
  const Setting setting = fitting(text);
  const int w = setting.width(text);
  if (w <= 0) return;
  // The line is drawn into a mask first, so that the chamfers see whole
  // letters rather than single strokes.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * height), 0);
  int pen_x = 0;
  for (const char c : text) {
    if (const DisplayGlyph* g = display_glyph(c)) {
      for (const auto& stroke : g->strokes) {
        for (std::size_t s = 0; s + 1 < stroke.size(); ++s) {
          const DisplayPoint a{setting.x(stroke[s].x), stroke[s].y}, b{setting.x(stroke[s + 1].x), stroke[s + 1].y};
          const int steps = std::max(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)), 1);
          const bool diagonal = a.x != b.x && a.y != b.y;
          const std::uint8_t kind = g->dot || (diagonal && !g->cut_diagonals) ? keep_corners : clip_corners;
          for (int i = 0; i <= steps; ++i)
            stamp(mask, w, pen_x + a.x + round_div(i * (b.x - a.x), steps), a.y + round_div(i * (b.y - a.y), steps),
                  setting.pen, kind);
        }
      }
    }
    pen_x += setting.advance(c) + setting.gap;
  }
  auto set = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < height && mask[static_cast<std::size_t>(y * w + x)] != 0;
  };
  // Centred in the box, and moved inside the screen's margins if the
  // centred line would reach past them.
  const int left = std::clamp(x0 + (x1 - x0 + 1 - w) / 2, first_column, first_column + widest - w);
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
          const bool turns = set(x + setting.pen * sx, y) && set(x, y + setting.pen * sy);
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
