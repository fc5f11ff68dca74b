#pragma once
// The water ripple: two byte height fields in the date and zedoriay slots
// take turns in an undamped wave rule, and every new height shifts the
// lit name (the name slot's ripple_source) by that many pixels. Every
// index goes through the slot windows, with their 16-bit wrap.
#include <cstdint>

#include "display/pictures.hpp"
#include "display/video_device.hpp"
#include "effects/kernel_path.hpp"

namespace zed {

inline constexpr std::uint8_t stamp_height = 10;

// Which slot holds which role; the step exchanges them.
struct RippleFields {
  Slot current = Slot::date;
  Slot previous = Slot::zedoriay;
};

// Entries 0..127 black, entry i of 128..255 written as (0, i >> 1, i >> 1).
void set_ripple_palette(VideoDevice& video);
// One wave step and one frame (pixels 63,680 down to 1), then the exchange,
// on the fastest path or on the one named.
void ripple_step(VideoDevice& video, PictureStore& store, RippleFields& fields);
void ripple_step(VideoDevice& video, PictureStore& store, RippleFields& fields, KernelPath path);
// Eight bytes of stamp_height around (x, y) in the date slot's field.
void stamp_cross(PictureStore& store, std::uint8_t x, std::uint8_t y);
// Four crosses on the light path and its mirror; path_index moves on by one.
void ripple_disturb(PictureStore& store, std::uint8_t& path_index);

}  // namespace zed
