// Draws the six pictures of the intro and writes them as 8-bit BMP files.
// Usage: make_pictures OUTDIR
// (First cut: correct layout, plain content. The artwork follows.)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // top row first
  std::uint8_t rgb[256][3] = {};     // 8-bit levels
};

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFFu);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFFu);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFFu);
  put16(b, at + 2, v >> 16);
}

bool write_bmp(const std::string& path, const Image& img) {
  const std::size_t w = static_cast<std::size_t>(img.width), h = static_cast<std::size_t>(img.height);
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
  put32(b, 46, 256);
  for (std::size_t i = 0; i < 256; ++i) {
    b[54 + 4 * i] = img.rgb[i][2];
    b[55 + 4 * i] = img.rgb[i][1];
    b[56 + 4 * i] = img.rgb[i][0];
  }
  for (std::size_t r = 0; r < h; ++r)
    for (std::size_t x = 0; x < w; ++x) b[1078 + (h - 1 - r) * w + x] = img.pixels[r * w + x];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

Image blank(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(static_cast<std::size_t>(w * h), 0);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const char* names[] = {"font", "date", "zedoriay", "name", "backdrop", "cake"};
  for (const char* n : names) {
    const bool font = std::string(n) == "font";
    Image img = blank(font ? 264 : 320, font ? 8 : 200);
    if (!write_bmp(dir + "/" + n + ".bmp", img)) {
      std::fprintf(stderr, "make_pictures: cannot write %s/%s.bmp\n", dir.c_str(), n);
      return 1;
    }
  }
  return 0;
}
