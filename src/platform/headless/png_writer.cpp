/*
 * Encodes one frame as a PNG through libpng on a stdio stream. The frame's mode picks the layout,
 * RGB rows rendered from the text screen or palette indexes taken straight from the frame, and
 * both then share one writing sequence. Failures arrive by errno, by libpng's longjmp, or only at
 * the final flush and close, and each becomes a message naming the file.
 */
#include "platform/headless/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/dac_colour.hpp"
#include "text/text_renderer.hpp"

namespace zed {
namespace {

// Closes the stream on every early return.
struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
  // Closes the file; false when what it buffered could not be written.
  bool close() {
    const int r = std::fclose(f);
    // Cleared so that the destructor does not close the stream a second time.
    f = nullptr;
    return r == 0;
  }
};

}  // namespace

Result<> write_png(const std::string& path, const Frame& frame, const std::string& shown_as) {
  const std::string& name = shown_as.empty() ? path : shown_as;
  const auto cannot_write = [&name](int error) { return Failure{"cannot write " + name + ": " + std::strerror(error)}; };
  File file;
  file.f = std::fopen(path.c_str(), "wb");
  if (file.f == nullptr) return cannot_write(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Covers both allocations, since info stays null when png is null.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return Failure{"out of memory writing " + name};
  }
  // The entries of rows point into rgb, so rgb must keep its storage until png_write_image
  // returns.
  std::vector<std::uint8_t> rgb;
  std::vector<png_bytep> rows;
  // Cleared so that an older error is not reported as the cause of a failed write.
  errno = 0;
  if (setjmp(png_jmpbuf(png))) {
    // libpng gives up when a write of the stdio stream failed, which set errno.
    const int error = errno != 0 ? errno : EIO;
    png_destroy_write_struct(&png, &info);
    return cannot_write(error);
  }
  png_init_io(png, file.f);
  if (frame.is_text()) {
    rgb = render_text_rgb(frame);
    png_set_IHDR(png, info, text_pixels_wide, text_pixels_high, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < text_pixels_high; ++y) rows.push_back(rgb.data() + static_cast<std::size_t>(y) * text_pixels_wide * 3);
  } else {
    const std::array<Rgb, 256> rgb_of = palette_rgb(frame.dac);
    png_color palette[256];
    for (std::size_t i = 0; i < 256; ++i) palette[i] = png_color{rgb_of[i].r, rgb_of[i].g, rgb_of[i].b};
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    for (int y = 0; y < 200; ++y) {
      rows.push_back(const_cast<png_bytep>(frame.pixels.data() + static_cast<std::size_t>(y) * 320));
    }
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Bytes may still sit in the stdio buffer after libpng has finished, so a full disk may show
  // only here or at the close.
  if (std::fflush(file.f) != 0 || std::ferror(file.f) != 0) return cannot_write(errno != 0 ? errno : EIO);
  if (!file.close()) return cannot_write(errno);
  return {};
}

}  // namespace zed
