// make_icon OUT_DIR SIZE...: the program's icon, drawn by the intro's own
// code. The name picture is lit by the light kernel from the screen's
// centre, the frame the water later refracts; its centre square becomes
// the icon, on a tile with rounded corners, at each size asked for, as
// OUT_DIR/SIZE.png (RGBA).
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/dac_colour.hpp"
#include "display/pictures.hpp"
#include "display/video_device.hpp"
#include "effects/light.hpp"
#include "platform/headless/virtual_clock.hpp"

namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
// The square around the whole name, centred on the light; what lies above
// and below the screen is black, as the unlit rows are.
constexpr int crop_size = 240;
constexpr int crop_x = 160 - crop_size / 2;
constexpr int crop_y = 92 - crop_size / 2;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

// The lit logo as colours, the crop square only.
std::vector<zed::Rgb> lit_logo() {
  zed::VirtualClock clock;
  zed::VideoDevice video(clock);
  zed::PictureStore store;
  zed::prepare_name_picture(video, store);
  zed::set_light_palette(video);
  zed::build_gradient_tables(store);
  zed::clear_screen(video);
  zed::render_light(video, store, 160, 100);
  zed::Palette dac{};
  zed::read_dac(video, dac);
  const std::array<zed::Rgb, 256> colours = zed::palette_rgb(dac);
  std::vector<zed::Rgb> square(crop_size * crop_size);
  for (int y = 0; y < crop_size; ++y) {
    for (int x = 0; x < crop_size; ++x) {
      const int row = crop_y + y;
      if (row < 0 || row >= screen_height) continue;
      const auto offset = static_cast<std::size_t>(row * screen_width + crop_x + x);
      square[static_cast<std::size_t>(y * crop_size + x)] = colours[video.frame_buffer().data()[offset]];
    }
  }
  return square;
}

// How much of the output pixel (px, py) of a size x size tile lies inside
// the tile's rounded square, by 4 x 4 samples.
double tile_coverage(int size, int px, int py) {
  const double radius = size * 0.18;
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
      const double cx = std::clamp(x, radius, size - radius), cy = std::clamp(y, radius, size - radius);
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) ++inside;
    }
  }
  return inside / 16.0;
}

// The square scaled to size x size: each output pixel the mean of the
// source area it covers (a box filter, exact for any ratio), on the tile.
std::vector<std::uint8_t> icon(const std::vector<zed::Rgb>& square, int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4));
  const double step = static_cast<double>(crop_size) / size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgba sum;
      double weight = 0;
      const double x0 = px * step, x1 = x0 + step, y0 = py * step, y1 = y0 + step;
      for (int sy = static_cast<int>(y0); sy < y1 && sy < crop_size; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < x1 && sx < crop_size; ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const zed::Rgb c = square[static_cast<std::size_t>(sy * crop_size + sx)];
          sum.r += w * c.r;
          sum.g += w * c.g;
          sum.b += w * c.b;
          weight += w;
        }
      }
      const auto at = static_cast<std::size_t>((py * size + px) * 4);
      rgba[at] = static_cast<std::uint8_t>(sum.r / weight + 0.5);
      rgba[at + 1] = static_cast<std::uint8_t>(sum.g / weight + 0.5);
      rgba[at + 2] = static_cast<std::uint8_t>(sum.b / weight + 0.5);
      rgba[at + 3] = static_cast<std::uint8_t>(255 * tile_coverage(size, px, py) + 0.5);
    }
  }
  return rgba;
}

bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: make_icon OUT_DIR SIZE...\n", stderr);
    return 2;
  }
  const std::vector<zed::Rgb> square = lit_logo();
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "make_icon: a size from 16 to 1024, not %s\n", argv[i]);
      return 2;
    }
    if (!write_png(std::string(argv[1]) + "/" + argv[i] + ".png", icon(square, size), size)) return 1;
  }
  return 0;
}
