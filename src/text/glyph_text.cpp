/*
 * Draws capital letters from a sheet unpacked out of the font picture. build_glyph_sheet() must
 * run once before any drawing, since it replaces the picture with the sheet in the same storage.
 * draw_glyph() then adds glow_base to the sheet's pixels, and the glow functions redraw the same
 * letters with one base after another, waiting between passes.
 */
#include "text/glyph_text.hpp"

#include <algorithm>
#include <cstring>

#include "display/pictures.hpp"

namespace zed {

TextState::TextState(const PictureSet& pictures) {
  const std::vector<std::uint8_t>& bytes = pictures[PictureId::font];
  std::copy_n(bytes.begin(), std::min(bytes.size(), font_picture.size()), font_picture.begin());
}

void build_glyph_sheet(VideoDevice& video, TextState& text) {
  blacken_dac(video, 255, 1);
  wait_retrace(video);
  // The screen serves as scratch space: the picture must be fully drawn before the loop below
  // overwrites its bytes.
  blit_picture(video, 0, 0, Picture{text.font_picture.data()});
  const std::uint8_t* fb = video.frame_buffer().data();
  for (std::size_t r = 0; r < 8; ++r) {
    for (std::size_t j = 0; j < TextState::sheet_row; j += 2) {
      std::memcpy(text.font_picture.data() + r * TextState::sheet_row + j, fb + 320 * r + j, 2);
    }
  }
  clear_screen(video);
}

void draw_glyph(VideoDevice& video, const TextState& text, std::uint8_t k, std::uint16_t x, std::uint16_t y) {
  FrameBuffer& fb = video.frame_buffer();
  const auto d = static_cast<std::uint16_t>(320u * y + x);
  // C is k = 2 and takes sheet columns 16 to 23; k above 32 would run into the next row.
  const std::size_t s = 8u * k;
  for (std::size_t r = 0; r < 8; ++r) {
    for (std::size_t j = 0; j < 8; ++j) {
      const std::uint8_t v = text.sheet(r, s + j);
      if (v == 0) continue;
      // Pixel value 1 under base 60 is written as 61; the index wraps at 65,536.
      fb[static_cast<std::uint16_t>(d + 320u * r + j)] = static_cast<std::uint8_t>(v + text.glow_base);
    }
  }
}

namespace {

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

// Anything but A to Z draws nothing yet still advances x by 8.
void draw_text(VideoDevice& video, const TextState& text, const char* s, std::uint16_t x, std::uint16_t y) {
  for (; *s != '\0'; ++s) {
    if (is_letter(*s)) draw_glyph(video, text, static_cast<std::uint8_t>(*s - 'A'), x, y);
    x = static_cast<std::uint16_t>(x + 8u);
  }
}

// Leaves glow_base at 63, the sequence's last value, which later draw_text() calls then use.
void glow_line(VideoDevice& video, TextState& text, const char* s, std::uint16_t x, std::uint16_t y) {
  for (std::uint8_t g : glow_sequence) {
    text.glow_base = g;
    draw_text(video, text, s, x, y);
    wait_retraces(video, 5);
  }
}

void glow_letter(VideoDevice& video, TextState& text, std::uint8_t k, std::uint16_t x, std::uint16_t y) {
  for (std::uint8_t g : glow_sequence) {
    text.glow_base = g;
    draw_glyph(video, text, k, x, y);
    wait_retraces(video, 1);
  }
}

// Gaps cost no time: "AB C" takes 24 retraces.
void glow_letters(VideoDevice& video, TextState& text, const char* s, std::uint16_t x, std::uint16_t y) {
  for (; *s != '\0'; ++s) {
    if (is_letter(*s)) glow_letter(video, text, static_cast<std::uint8_t>(*s - 'A'), x, y);
    x = static_cast<std::uint16_t>(x + 8u);
  }
}

}  // namespace zed
