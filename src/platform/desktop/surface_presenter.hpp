#pragma once
// The window's picture stretched by this process into SDL's window
// surface, where the X server cannot do it: each window pixel shows the
// source pixel under its centre, in the 4:3 area, with black borders.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/desktop/window_picture.hpp"

namespace zed {

class SurfacePresenter {
 public:
  // Stretches rows first..last of the picture (first > last: none) into
  // the window's surface and hands that band to the display; `whole` (or
  // a surface or picture of another size than the last) draws all of it
  // and paints the borders.
  void show(SDL_Window* window, SDL_Surface* surface, const WindowPicture& picture, int first, int last, bool whole);

 private:
  void lay_out(const SDL_Surface* surface, const WindowPicture& picture);
  void convert_row(const std::uint8_t* in, const WindowPicture& picture);

  // The layout of the 4:3 area in the surface, computed when the surface
  // or the picture's size changes: for every source column the number of
  // window columns it fills, for every window row its source row.
  const SDL_Surface* laid_out_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0, laid_w_ = 0, laid_h_ = 0;
  SDL_Rect area_{};
  std::vector<int> columns_of_, row_of_;
  int widest_ = 0;  // the most window columns of one source column
  std::vector<std::uint32_t> row_;
};

}  // namespace zed
