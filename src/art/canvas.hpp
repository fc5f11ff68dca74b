#pragma once
// What every picture is drawn on: an 8-bit indexed image with its
// 256-entry colour table, turned into the bytes of an uncompressed BMP.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zed::art {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // top row first
  std::uint8_t rgb[256][3] = {};     // 8-bit levels, red, green, blue

  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0) {}

  [[nodiscard]] bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  [[nodiscard]] std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  void put(int x, int y, std::uint8_t v) {
    if (inside(x, y)) at(x, y) = v;
  }
  // A colour given as the DAC will receive it (6-bit levels); the table
  // stores 4 x level, which the palette load shifts back down.
  void set_colour(int entry, int r, int g, int b);
};

// The 1,078-byte header and colour table, then the rows bottom-up.
std::vector<std::uint8_t> bmp_bytes(const Image& img);

// The six pictures.
Image draw_font();
Image draw_date(std::string_view line);
Image draw_zedoriay(std::string_view line);
Image draw_name(std::string_view name);
Image draw_backdrop();
Image draw_cake(std::string_view upper_line, std::string_view lower_line);

// The blue diagonal background shared by four pictures: its colours in
// entries 2..33, its pixels over the whole image.
void set_gradient_colours(Image& img);
void fill_gradient(Image& img);

// Text in the square display face of the two announcement pictures,
// drawn in one colour and centred in the box [x0, x1] x [y0, y1].
void draw_display_text(Image& img, std::string_view text, int x0, int x1, int y0, int y1, std::uint8_t colour);

}  // namespace zed::art
