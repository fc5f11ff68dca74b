// The birthday cake: a pink iced cylinder seen from a little above, icing
// running over its front rim, a string of piped pearls along its foot, two
// striped white candles standing in red dabs, and the greeting in red
// italics that follow the curve of its side. Everything is integer maths.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "art/cake_letters.hpp"
#include "art/canvas.hpp"

namespace zed::art {

namespace {

constexpr std::uint8_t candle = 34;
constexpr std::uint8_t pink_light = 35;
constexpr std::uint8_t pink_dark = 36;
constexpr std::uint8_t outline = 37;
constexpr std::uint8_t dab = 38;
constexpr std::uint8_t words = 39;

// The cylinder: its axis at column 166, the top an ellipse around row
// 88, the foot the same ellipse 70 rows lower.
constexpr int cx = 166;
constexpr int ra = 66;
constexpr int rb = 24;
constexpr int top_y = 88;
constexpr int foot_y = 158;

// floor(sqrt(v)), exact: the rounded root corrected by a step either way.
int isqrt(int v) {
  int r = static_cast<int>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// How far below the ellipse's centre row its front edge lies at column x.
int front(int x) {
  const int dx = x - cx;
  if (dx < -ra || dx > ra) return -1;
  return isqrt((ra * ra - dx * dx) * rb * rb) / ra;
}

// Inside the ellipse of half axes a + 1/2 and b + 1/2 around a pixel
// centre: a pixel-exact outline without single-pixel tips at the ends.
bool in_ellipse(int x, int y, int ecx, int ecy, int a, int b) {
  const int dx = x - ecx, dy = y - ecy;
  const int a2 = (2 * a + 1) * (2 * a + 1), b2 = (2 * b + 1) * (2 * b + 1);
  return 4 * dx * dx * b2 + 4 * dy * dy * a2 <= a2 * b2;
}

bool in_top(int x, int y) { return in_ellipse(x, y, cx, top_y, ra, rb); }

bool in_cake(int x, int y) {
  if (x < cx - ra || x > cx + ra) return false;
  return in_top(x, y) || in_ellipse(x, y, cx, foot_y, ra, rb) || (y >= top_y && y <= foot_y);
}

// 4 x 4 ordered dither thresholds, 0..15.
constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Length of the icing that runs down the side below the rim: a thin band
// with a rounded drop every 12 columns, the drops of uneven lengths.
int drip(int x) {
  static constexpr int drops[5] = {7, 11, 5, 9, 12};
  const int u = x - cx + 1200 + 6;
  const int phase = u % 12 - 6;
  const int length = drops[(u / 12) % 5];
  if (phase < -3 || phase > 3) return 3;
  return 3 + length - length * phase * phase / 12;
}

bool in_icing(int x, int y) { return y - (top_y + front(x)) < drip(x); }

// A character the cake lacks is a space.
const CakeLetter& letter(char c) {
  const CakeLetter* l = cake_letter(c);
  return l != nullptr ? *l : *cake_letter(' ');
}

// Columns the words may take on the side, clear of its outline.
constexpr int words_left = cx - ra + 4;
constexpr int words_right = cx + ra - 4;
// The slant moves a letter's rows by -1..3 columns.
constexpr int slant_before = 1;
constexpr int slant_after = 3;

// How a line of words is set: the gap between letters, and each letter's
// width taken num/den of its own, when condensed.
struct Setting {
  int spacing = 2;
  int num = 8, den = 8;
  [[nodiscard]] int width(const CakeLetter& l) const {
    const int w = cake_letter_width(l);
    return num == den ? w : std::max(1, (w * num + den - 1) / den);
  }
  [[nodiscard]] int width(std::string_view text) const {
    int total = 0;
    for (std::size_t k = 0; k < text.size(); ++k) total += width(letter(text[k])) + (k + 1 < text.size() ? spacing : 0);
    return total;
  }
};

bool ink(const CakeLetter& l, int r, int j) {
  const char* row = l.rows[r];
  return row != nullptr && j < static_cast<int>(std::strlen(row)) && row[j] == '#';
}

// The letter's columns that a width of w keeps: evenly spaced ones, which
// narrow the letter's inside, while it loses one column; beyond that first
// the second column of each two-pixel stroke goes (the column
// repeats the one before it), so that strokes thin before shapes lose
// columns, and then evenly spaced columns of what is left.
std::vector<int> kept_columns(const CakeLetter& l, int w) {
  std::vector<int> columns;
  const int natural = cake_letter_width(l);
  for (int j = 0; j < natural; ++j) columns.push_back(j);
  for (std::size_t k = 1; natural - w >= 2 && k < columns.size() && static_cast<int>(columns.size()) > w;) {
    bool repeats = true;
    for (int r = 0; r < cake_letter_rows && repeats; ++r) repeats = ink(l, r, columns[k]) == ink(l, r, columns[k - 1]);
    if (repeats) columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(k));
    else ++k;
  }
  if (static_cast<int>(columns.size()) <= w) return columns;
  std::vector<int> sampled;
  const auto n = static_cast<int>(columns.size());
  for (int x = 0; x < w; ++x) sampled.push_back(columns[static_cast<std::size_t>((2 * x + 1) * n / (2 * w))]);
  return sampled;
}

// The widest setting in which the line fits on the side: the gaps close
// first, then the letters narrow.
Setting fitting(std::string_view text) {
  constexpr int room = words_right - words_left + 1 - slant_before - slant_after;
  Setting s;
  for (s.spacing = 2; s.spacing >= 1; --s.spacing)
    if (s.width(text) <= room) return s;
  for (s.num = 7; s.num > 4; --s.num)
    if (s.width(text) <= room) return s;
  return s;
}

// Italic letters, slanted one column per three rows, centred on the
// cake's axis; each column sits on the parallel of the cylinder that
// passes through (axis, baseline).
void draw_side_words(Image& img, std::string_view text, int baseline) {
  const Setting setting = fitting(text);
  const int width = setting.width(text);
  const int pen_first = words_left + slant_before, pen_last = words_right - slant_after - width + 1;
  int pen = std::clamp(cx - width / 2 - 2, pen_first, std::max(pen_first, pen_last));
  const int rise = front(cx);
  for (const char c : text) {
    const CakeLetter& l = letter(c);
    const int w = setting.width(l);
    const std::vector<int> columns = kept_columns(l, w);
    for (int r = 0; r < cake_letter_rows; ++r) {
      // Rows below the baseline lean back the other way.
      const int from_base = cake_baseline_row - r;
      const int slant = from_base >= 0 ? from_base / 3 : -((-from_base + 2) / 3);
      for (int x0 = 0; x0 < static_cast<int>(columns.size()); ++x0) {
        if (!ink(l, r, columns[static_cast<std::size_t>(x0)])) continue;
        const int x = pen + x0 + slant;
        img.put(x, baseline - 9 + r + front(x) - rise, words);
      }
    }
    pen += w + setting.spacing;
  }
}

void draw_candle(Image& img, int centre, int tip, int foot) {
  for (int y = tip; y <= foot; ++y) {
    const int half = y == tip ? 3 : 4;
    for (int x = centre - half; x <= centre + half; ++x) {
      // A pink ribbon winds round the candle below its tip, and the wax
      // turns away from the light along the right-hand side.
      const bool ribbon = y > tip + 4 && (x + y) % 7 < 2 && x > centre - half && x < centre + half;
      const bool shadow = y > tip + 2 && x == centre + half;
      img.at(x, y) = ribbon || shadow ? pink_dark : candle;
    }
  }
  // The candle stands in a dab of red icing.
  for (int y = foot - 3; y <= foot + 3; ++y)
    for (int x = centre - 8; x <= centre + 8; ++x)
      if (in_ellipse(x, y, centre, foot, 7, 3)) img.at(x, y) = dab;
}

// A piped pearl of icing, its highlight towards the upper left.
void pearl(Image& img, int x, int y) {
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i)
      if (i * i + j * j <= 5) img.put(x + i, y + j, i * i + j * j <= 1 && i <= 0 && j <= 0 ? pink_light : outline);
}

}  // namespace

Image draw_cake(std::string_view upper_line, std::string_view lower_line) {
  Image img(320, 200);
  set_gradient_colours(img);
  fill_gradient(img);
  img.set_colour(candle, 61, 61, 63);
  img.set_colour(pink_light, 63, 49, 61);
  img.set_colour(pink_dark, 63, 43, 63);
  img.set_colour(outline, 63, 16, 63);
  img.set_colour(dab, 63, 0, 17);
  img.set_colour(words, 63, 0, 15);

  for (int y = top_y - rb - 1; y <= foot_y + rb + 1; ++y) {
    for (int x = cx - ra; x <= cx + ra; ++x) {
      if (!in_cake(x, y)) continue;
      const bool edge = !in_cake(x - 1, y) || !in_cake(x + 1, y) || !in_cake(x, y - 1) || !in_cake(x, y + 1);
      std::uint8_t v;
      if (edge) {
        v = outline;
      } else if (in_top(x, y)) {
        v = in_top(x, y + 1) ? pink_light : outline;  // the front rim of the top
      } else {
        if (in_icing(x, y)) {
          // Icing running over the rim, outlined where it ends.
          const bool end = !in_icing(x, y + 1) || !in_icing(x - 1, y) || !in_icing(x + 1, y);
          v = end ? outline : pink_light;
        } else {
          // The side catches the light on the left: lighter pink there,
          // fading into the darker pink towards the right.
          const int shade = (x - (cx - ra)) * 20 / (2 * ra) - 2;  // -2 .. 18
          v = shade < bayer[y & 3][x & 3] ? pink_light : pink_dark;
        }
      }
      img.at(x, y) = v;
    }
  }
  // A string of piped pearls just above the foot.
  for (int x = cx - ra + 6; x <= cx + ra - 6; x += 8) pearl(img, x, foot_y + front(x) - 4);
  // More pearls round the back of the top, where the candles stand in front.
  for (int x = cx - 56; x <= cx + 56; x += 8) pearl(img, x, top_y - front(x) + 4);
  draw_side_words(img, upper_line, 145);
  draw_side_words(img, lower_line, 163);
  // The left candle stands further back, so its tip is a row higher.
  draw_candle(img, 142, 32, 82);
  draw_candle(img, 181, 33, 85);
  return img;
}

}  // namespace zed::art
