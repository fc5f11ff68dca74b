#pragma once
// The CRC-32 of a presented frame, for the frame trace.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/frame.hpp"

namespace zed {

// CRC-32 (IEEE, zlib's) of the frame as presented: the visible bytes then
// the DAC, or in text mode the characters, the attributes and the DAC.
std::uint32_t frame_crc(const Frame& frame);

// The same CRC for a run of frames, in retrace order. Where the CRC runs
// on the processor's carry-less multiply (ISA-L), a whole frame costs less
// than comparing it with the one before, and each frame is taken whole,
// unless its capture found the pixels unchanged (then only the DAC is).
// Elsewhere (zlib's CRC, as on the page) the pixels go in blocks: a block
// equal to the one of the frame before keeps its CRC, and zlib combines
// the blocks' CRCs into the frame's, since most frames change only part of
// the screen, or nothing while a picture waits for the song.
class FrameCrc {
 public:
  enum class Way { whole, blocks };
  static Way fastest();

  explicit FrameCrc(Way way = fastest());
  std::uint32_t operator()(const Frame& frame);

 private:
  static constexpr std::size_t block = 3200;  // ten rows
  static constexpr std::size_t blocks = screen_pixels / block;
  Way way_;
  std::array<std::uint8_t, screen_pixels> last_{};
  std::array<unsigned long, blocks> block_crc_{};
  bool have_last_ = false;
  std::uint32_t pixels_crc_ = 0;  // of the last pixels taken whole
  bool have_pixels_crc_ = false;
  unsigned long join_block_;
  unsigned long join_dac_;
};

}  // namespace zed
