#include "platform/desktop/surface_presenter.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/desktop/window_geometry.hpp"

namespace zed {
namespace {

// A source pixel fills at most this many window columns on the quick
// path of a row's conversion (up to a 2,560-pixel-wide picture area).
constexpr int widest_column = 8;

// One window row of `count` pixels to `to`, which the display reads next
// and this process not again: written past the cache (streaming stores),
// so that the row's lines are not first read from memory only to be
// overwritten whole. The whole window at 1280 x 960 is about 5 MB a frame.
void stream_row(std::uint32_t* to, const std::uint32_t* from, std::size_t count) {
#if defined(__SSE2__)
  std::size_t k = 0;
  for (; k < count && (reinterpret_cast<std::uintptr_t>(to + k) & 15u) != 0; ++k) to[k] = from[k];
  for (; k + 4 <= count; k += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
  }
  for (; k < count; ++k) to[k] = from[k];
#else
  std::memcpy(to, from, count * sizeof *to);
#endif
}

// Makes the streamed rows visible before the display is told of them.
void rows_written() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

void SurfacePresenter::lay_out(const SDL_Surface* surface, const WindowPicture& picture) {
  const int picture_w = picture.width();
  const int picture_h = picture.height();
  laid_out_ = surface;
  surface_w_ = surface->w;
  surface_h_ = surface->h;
  laid_w_ = picture_w;
  laid_h_ = picture_h;
  area_ = letterbox(surface->w, surface->h);
  columns_of_.assign(static_cast<std::size_t>(picture_w), 0);
  row_of_.resize(static_cast<std::size_t>(area_.h));
  // Slack for the quick conversion's whole-width writes past the end.
  row_.resize(static_cast<std::size_t>(area_.w) + widest_column);
  // Each window pixel shows the source pixel under its centre, as the
  // X server's stretch does.
  for (int x = 0; x < area_.w; ++x) ++columns_of_[static_cast<std::size_t>((2 * x + 1) * picture_w / (2 * area_.w))];
  widest_ = *std::max_element(columns_of_.begin(), columns_of_.end());
  for (int y = 0; y < area_.h; ++y) row_of_[static_cast<std::size_t>(y)] = (2 * y + 1) * picture_h / (2 * area_.h);
}

// One source row's colours into `row_`, each repeated over its window
// columns. Where no column is wider than widest_column, every source
// pixel writes that many copies and the next one starts where its own
// columns end, overwriting the surplus: no loop of varying length.
void SurfacePresenter::convert_row(const std::uint8_t* in, const WindowPicture& picture) {
  const std::array<std::uint32_t, 256>& colours = picture.colours();
  std::uint32_t* o = row_.data();
  if (widest_ <= widest_column) {
    for (std::size_t sx = 0; sx < columns_of_.size(); ++sx) {
      const std::uint32_t c = colours[in[sx]];
      for (int n = 0; n < widest_column; ++n) o[n] = c;
      o += columns_of_[sx];
    }
    return;
  }
  for (std::size_t sx = 0; sx < columns_of_.size(); ++sx) {
    const std::uint32_t c = colours[in[sx]];
    for (int n = columns_of_[sx]; n > 0; --n) *o++ = c;
  }
}

// The borders are painted only when the layout changes or the window was
// uncovered. Each source row is converted once, into a row that stays in
// the cache; the window rows that show it are copies of that row.
void SurfacePresenter::show(SDL_Window* window, SDL_Surface* surface, const WindowPicture& picture, int first,
                            int last, bool whole) {
  if (surface != laid_out_ || surface->w != surface_w_ || surface->h != surface_h_ || picture.width() != laid_w_ ||
      picture.height() != laid_h_) {
    lay_out(surface, picture);
    whole = true;
  }
  if (whole) {
    first = 0;
    last = picture.height() - 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* base = static_cast<std::uint8_t*>(surface->pixels);
  const auto pitch = static_cast<std::size_t>(surface->pitch);
  int converted_row = -1, band_top = -1, band_bottom = -1;
  for (int y = 0; y < area_.h; ++y) {
    const int sy = row_of_[static_cast<std::size_t>(y)];
    if (sy < first) continue;
    if (sy > last) break;
    if (band_top < 0) band_top = y;
    band_bottom = y;
    if (sy != converted_row) {
      convert_row(picture.pixels() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(picture.width()), picture);
      converted_row = sy;
    }
    stream_row(reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(area_.y + y) * pitch +
                                                static_cast<std::size_t>(area_.x) * 4),
               row_.data(), static_cast<std::size_t>(area_.w));
  }
  rows_written();
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window);
  } else if (band_top >= 0) {
    const SDL_Rect band{area_.x, area_.y + band_top, area_.w, band_bottom - band_top + 1};
    SDL_UpdateWindowSurfaceRects(window, &band, 1);
  }
}

}  // namespace zed
