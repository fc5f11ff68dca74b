#include "effects/credits_backdrop.hpp"

namespace zed {

std::uint8_t BackdropPass::step(FrameBuffer& fb) {
  std::uint8_t& two_above = fb[static_cast<std::uint16_t>(pos - 640u)];
  two_above = static_cast<std::uint8_t>(two_above >> 4);
  // The noise read as a signed byte; the shift keeps its sign: -7..8.
  const int t = (static_cast<std::int8_t>(noise) >> 4) + 1;
  const int a = (fb[static_cast<std::uint16_t>(pos - 320u)] + fb[static_cast<std::uint16_t>(pos - 319u)]) >> 1;
  // A small a with a negative t wraps to a large value (0 - 3 gives 253).
  const auto value = static_cast<std::uint8_t>(static_cast<unsigned>(a + t) & 0xFFu);
  // The noise turns left by the low three bits of the count.
  const unsigned turn = n & 7u;
  const unsigned bits = noise;
  noise = static_cast<std::uint8_t>(((bits << turn) | (bits >> ((8u - turn) & 7u))) & 0xFFu);
  fb[pos] = value;
  pos = static_cast<std::uint16_t>(pos + 1u);
  noise = static_cast<std::uint8_t>(noise ^ value);
  --n;
  return value;
}

void BackdropPass::run(FrameBuffer& fb) {
  while (n != 0) step(fb);
}

void draw_credits_backdrop(VideoDevice& video, PictureStore& store) {
  clear_screen(video);
  load_picture_palette(video, store.picture(Slot::backdrop));
  blacken_dac(video, 16, 1);
  BackdropPass pass;
  pass.run(video.frame_buffer());
  for (unsigned k = 16; k >= 1; --k) {
    set_dac_entry(video, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(2 * k), static_cast<std::uint8_t>(k),
                  static_cast<std::uint8_t>(k));
  }
}

}  // namespace zed
