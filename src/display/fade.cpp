/*
 * Steps the DAC through linear blends of two palettes, one blend per retrace; fade_to_black takes
 * the current DAC as its source.
 */
#include "display/fade.hpp"

#include <array>

namespace zed {

void fade_palette(VideoDevice& video, const Palette& source, const Palette& target, std::uint16_t n) {
  std::array<std::int8_t, 768> delta{};
  for (std::size_t i = 0; i < delta.size(); ++i) {
    // 6-bit levels differ by -63..63, which survives the unsigned byte: 0 - 63 becomes 193 and
    // reads back as -63.
    delta[i] = static_cast<std::int8_t>(static_cast<std::uint8_t>(target[i] - source[i]));
  }
  for (std::uint16_t k = 1; k != 0 && k <= n; ++k) {
    wait_retrace(video);
    for (std::size_t e = 0; e < 256; ++e) {
      video.write_port(port::dac_write_index, static_cast<std::uint8_t>(e));
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t i = 3 * e + c;
        // Signed 16 x 16 -> 32-bit product; C++ division truncates toward zero.
        const std::int32_t product = std::int32_t{std::int16_t{delta[i]}} * std::int32_t{static_cast<std::int16_t>(k)};
        // From level 10 to 0 with n = 75, k = 7 gives -70 / 75 = 0 and k = 8 gives -1; k = n gives
        // the whole delta.
        const std::int32_t q = product / std::int32_t{static_cast<std::int16_t>(n)};
        video.write_port(port::dac_data, static_cast<std::uint8_t>(static_cast<std::uint32_t>(source[i] + q) & 0xFFu));
      }
    }
    if (k == n) break;
  }
}

void fade_to_black(VideoDevice& video, FadeState& fade) {
  read_dac(video, fade.palette_capture);
  fade_palette(video, fade.palette_capture, fade.black_palette, 75);
}

}  // namespace zed
