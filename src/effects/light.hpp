#pragma once
// The moving light over the name logo: a magenta pool that follows the
// light path one entry per retrace and lifts the logo's letters in relief
// through two gradient tables built once from logo_image.
#include <cstdint>

#include "display/pictures.hpp"
#include "display/video_device.hpp"
#include "effects/kernel_path.hpp"

namespace zed {

// A frame writes only pixels whose distances from the light are both at
// most this: a square of 261 x 261 pixels.
inline constexpr std::int16_t light_reach = 130;
// Entries 0..145 of the path tables are light positions; 146..159 never are.
inline constexpr std::uint8_t last_path_position = 145;

struct LightPosition {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Entries 0..127 black, entry i of 128..255 written as (i >> 1, 0, i >> 1).
void set_light_palette(VideoDevice& video);
// gradient_x (date slot) and gradient_y (zedoriay slot), slot bytes
// 0..60,289, as 8-bit wrapped differences of logo_image (name slot).
void build_gradient_tables(PictureStore& store);
// 127 - v for v = |a| mod 256 below 128, else 0.
std::uint8_t falloff(std::int16_t a);
// One frame into the FrameBuffer: rows 1..180, columns 0..318 (1..318 in
// row 1), within light_reach of (lx, ly), dx measured one column right; on
// the fastest path or on the one named.
void render_light(VideoDevice& video, PictureStore& store, std::int16_t lx, std::int16_t ly);
void render_light(VideoDevice& video, PictureStore& store, std::int16_t lx, std::int16_t ly, KernelPath path);
// k + 1, or 0 after the last light position.
std::uint8_t next_path_index(std::uint8_t k);
// The path entry at path_index, then path_index moves on.
LightPosition next_light_position(PictureStore& store, std::uint8_t& path_index);

}  // namespace zed
