/*
 * Scales palette levels to bytes and lays an indexed image out in memory as an uncompressed BMP,
 * its header fields written low byte first.
 */
#include "art/canvas.hpp"

namespace zed::art {

// Levels run 0..63: 63 is stored as 252, while 64 would wrap to 0.
void Image::set_colour(int entry, int r, int g, int b) {
  rgb[entry][0] = static_cast<std::uint8_t>(4 * r);
  rgb[entry][1] = static_cast<std::uint8_t>(4 * g);
  rgb[entry][2] = static_cast<std::uint8_t>(4 * b);
}

namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFFu);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFFu);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFFu);
  put16(b, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> bmp_bytes(const Image& img) {
  const auto w = static_cast<std::size_t>(img.width);
  const auto h = static_cast<std::size_t>(img.height);
  // 14 + 40 header bytes and 256 four-byte colours make 1078; the zero fill supplies the fields
  // not set below, such as no compression.
  std::vector<std::uint8_t> b(1078 + w * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, 1078);
  put32(b, 14, 40);
  put32(b, 18, static_cast<std::uint32_t>(w));
  put32(b, 22, static_cast<std::uint32_t>(h));
  put16(b, 26, 1);
  put16(b, 28, 8);
  put32(b, 34, static_cast<std::uint32_t>(w * h));
  put32(b, 38, 2835);  // 72 dpi, for viewers that care
  put32(b, 42, 2835);
  put32(b, 46, 256);
  for (std::size_t i = 0; i < 256; ++i) {
    b[54 + 4 * i] = img.rgb[i][2];
    b[55 + 4 * i] = img.rgb[i][1];
    b[56 + 4 * i] = img.rgb[i][0];
  }
  // Row 0 goes last, at 1078 + 199 * 320 in a 320 x 200 picture. No row padding is added, so the
  // width must be a multiple of 4.
  for (std::size_t r = 0; r < h; ++r)
    for (std::size_t x = 0; x < w; ++x) b[1078 + (h - 1 - r) * w + x] = img.pixels[r * w + x];
  return b;
}

}  // namespace zed::art
