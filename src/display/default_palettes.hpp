#pragma once
// The palettes that the mode sets load, generated from the structure of
// the VGA BIOS tables rather than copied.
#include "display/video_device.hpp"

namespace zed {

// Mode 13h: 16 CGA colours, 16 greys, nine blocks of a 24-hue circle
// (three intensities x three saturations), 8 black entries; entry 0 black.
const Palette& default_graphics_palette();
// Mode 3: the 64 EGA colours in entries 0..63, the rest black.
const Palette& default_text_palette();
// The DAC entry that shows text colour c (0..15) in mode 3.
std::uint8_t text_colour_entry(std::uint8_t colour);

}  // namespace zed
