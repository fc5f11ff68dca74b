#pragma once
// Draws frames into the 1600 x 1200 picture of a recording, with no
// outside library.
//
// A graphics pixel becomes a sharp 5 x 6 block (320 x 200 to exactly 4:3).
// The 640 x 400 text screen becomes 2.5 x 3: rows are tripled; across,
// every two pixels become five, the middle one their average, so every
// glyph column keeps the same width (plain nearest-neighbour would make
// strokes alternately 2 and 3 pixels wide). Colours are the DAC's 6-bit
// levels widened as for snapshots. The canvas holds 0x00RRGGBB words, or
// is the encoder's yuv420p picture itself (BT.709, studio range, see
// yuv_colour.hpp): a graphics frame is then converted colour by colour,
// 256 at most, instead of pixel by pixel of the scaled picture.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/frame.hpp"

namespace zed {

inline constexpr int record_width = 1600;
inline constexpr int record_height = 1200;

// Where a picture is drawn. RGB: plane 0 holds 0x00RRGGBB words. YUV:
// the Y plane at full size, Cb and Cr at half size both ways. Rows are
// strides bytes apart.
struct Canvas {
  bool yuv420 = false;
  std::array<std::uint8_t*, 3> planes{};
  std::array<std::size_t, 3> strides{};
};

// Keeps one canvas up to date and draws it only when the picture changes:
// most retraces of a run show the picture of the one before (held
// pictures, the closing message), and a canvas is 7.7 MB to write.
class CanvasScaler {
 public:
  // Brings the canvas to the frame's picture, every pixel of it. Returns
  // false, drawing nothing, when the picture equals the one drawn last.
  // Allocates only while its buffers grow to the text screen's size.
  bool draw(const Frame& frame, const Canvas& out);
  // The same into 0x00RRGGBB words, rows stride words apart (stride >=
  // record_width, out.size() >= stride x record_height).
  bool draw(const Frame& frame, std::span<std::uint32_t> out, std::size_t stride);

 private:
  // What the canvas is a function of: the colour numbers of every pixel
  // and the colour of every number, as shown (text with its blink phase).
  std::vector<std::uint8_t> indexes_;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint32_t> row_;  // one row of the scaled picture, for YUV
  std::array<std::uint32_t, 256> colours_{};
  bool text_ = false;
  bool drawn_ = false;
};

}  // namespace zed
