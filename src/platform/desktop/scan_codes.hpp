#pragma once
// The keys of the window as the keyboard port shows them.
#include <SDL_scancode.h>

#include <cstdint>

namespace zed {

// The PC's set-1 make code of a key, 0 for keys that the keyboard port
// never shows. Extended keys (arrows, right Ctrl and Alt, the block above
// the arrows) give the code that follows their 0xE0 prefix, which is what
// port 0x60 holds last.
std::uint8_t set1_scan_code(SDL_Scancode key);
// Shift, Ctrl, Alt and the logo keys: they reach the port but are no key
// press of their own for the closing message.
bool is_modifier(SDL_Scancode key);

}  // namespace zed
