#include "platform/desktop/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/dac_colour.hpp"
#include "platform/desktop/scan_codes.hpp"
#include "platform/desktop/x11_presenter.hpp"
#include "platform/desktop/x11_watch.hpp"
#include "text/text_renderer.hpp"

// SDL's video driver connects to the D-Bus session bus, and libdbus keeps
// a buffer of that connection beyond SDL_Quit: a leak of the library, not
// of this program, that the leak checker of a sanitizer build is told of.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace zed {
namespace {

// The presenter of a display that went away or stopped answering: kept,
// never destroyed, as destroying it would speak to the server.
X11Presenter* left_with_the_display = nullptr;

constexpr int graphics_wide = 320;
constexpr int graphics_high = 200;
// The 4:3 area that a mode 13h or mode 3 screen fills: 320 x 200 pixels
// each 1 wide and 1.2 tall.
constexpr int aspect_wide = 320;
constexpr int aspect_high = 240;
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


// The largest 4:3 rectangle centred in an output of w x h pixels.
SDL_Rect letterbox(int w, int h) {
  SDL_Rect r{0, 0, w, h};
  if (static_cast<long>(w) * aspect_high > static_cast<long>(h) * aspect_wide) {
    r.w = static_cast<int>(static_cast<long>(h) * aspect_wide / aspect_high);
  } else {
    r.h = static_cast<int>(static_cast<long>(w) * aspect_high / aspect_wide);
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

// 1280 x 960, or the largest 4:3 size that the desktop's usable area holds.
void default_size(int& w, int& h) {
  w = 1280;
  h = 960;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  const SDL_Rect fit = letterbox(std::min(w, usable.w), std::min(h, usable.h));
  w = fit.w;
  h = fit.h;
}

bool is_set(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value != nullptr && *value != '\0';
}

// Why no display could be reached, in the user's terms.
std::string no_display_reason() {
  const std::string why = "cannot open a window: ";
  if (is_set("DISPLAY")) return why + "no X server answers at DISPLAY=" + SDL_getenv("DISPLAY");
  if (is_set("WAYLAND_DISPLAY")) return why + "no Wayland compositor answers at WAYLAND_DISPLAY=" + SDL_getenv("WAYLAND_DISPLAY");
  return why + "there is no display (DISPLAY is not set)";
}

// Starts SDL's video; fails when no display can show a window. Left to
// itself SDL falls back to drivers that show nothing (offscreen, dummy),
// and a window run would play unseen: those
// are used only when the user names them in SDL_VIDEODRIVER, which SDL
// then follows alone. Otherwise the drivers are tried in SDL's order,
// each display system only where its variable names a display, so that a
// missing one is reported here, once, and not by its client library.
Result<> start_video() {
  if (is_set("SDL_VIDEODRIVER")) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
    return Failure{std::string("cannot open a window: ") + SDL_GetError()};
  }
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "evdev") == 0) {
      continue;
    }
    if (std::strcmp(driver, "x11") == 0 && !is_set("DISPLAY")) continue;
    if (std::strcmp(driver, "wayland") == 0 && !is_set("WAYLAND_DISPLAY")) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    if (started) return {};
  }
  return Failure{no_display_reason()};
}

// Whether the window can be drawn: by the X server's stretch where it
// can (into `server`), else into SDL's surface of 32-bit pixels. The
// window check asks exactly this of a hidden window, so that it says yes
// only where the run can draw.
Result<> find_drawing(SDL_Window* window, std::unique_ptr<X11Presenter>& server) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) server = X11Presenter::open(window);
  if (server) return {};
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface != nullptr && surface->format->BytesPerPixel == 4) return {};
  const Uint32 format = SDL_GetWindowPixelFormat(window);
  const int depth = server ? 0 : X11Presenter::depth_of(window);
  const int bits = depth != 0 ? depth : static_cast<int>(SDL_BITSPERPIXEL(format));
  if (bits != 0 && bits < 16) {
    return Failure{"cannot draw into the window: the display is in " + std::to_string(bits) +
                   "-bit colour, and the window needs 16, 24, 30 or 32"};
  }
  if (surface == nullptr) return Failure{std::string("cannot draw into the window: ") + SDL_GetError()};
  return Failure{"cannot draw into the window: the display's colours are not in 16, 24, 30 or 32 bits"};
}

}  // namespace

Result<> can_open_window() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (Result<> video = start_video(); !video) return video;
  SDL_Window* w = SDL_CreateWindow("zedoriay", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, aspect_wide,
                                   aspect_high, SDL_WINDOW_HIDDEN);
  Result<> opened;
  if (w == nullptr) opened = Failure{std::string("cannot open a window: ") + SDL_GetError()};
  if (w != nullptr) {
    watch_x11_window(w);
    std::unique_ptr<X11Presenter> server;
    opened = find_drawing(w, server);
    server.reset();
    SDL_DestroyWindow(w);
    x11_window_closed();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return opened;
}

struct Window::Impl {
  SDL_Window* window = nullptr;
  bool video_started = false;
  bool fullscreen = false;
  SDL_Rect windowed{};
  bool pressed = false;
  bool closed = false;
  // The whole window must be drawn again (exposed, resized, toggled).
  bool dirty = true;
  bool have_shown = false;
  // Where the X server stretches the picture itself; else SDL's surface.
  std::unique_ptr<X11Presenter> server;

  // The last frame handed over, to skip frames that change nothing.
  Frame last{};
  // The picture on the screen as colour numbers, one row after the other
  // (the frame buffer's visible bytes, or the text screen's drawing), and
  // the colours of those numbers in the window surface's pixel format.
  std::array<std::uint8_t, static_cast<std::size_t>(text_pixels_wide) * text_pixels_high> picture{};
  std::array<std::uint8_t, static_cast<std::size_t>(text_pixels_wide) * text_pixels_high> text_scratch{};
  std::array<std::uint32_t, 256> colours{};
  int picture_w = 0, picture_h = 0;

  // The layout of the 4:3 area in the window surface, computed when the
  // surface or the picture's size changes: for every source column the
  // number of window columns it fills, for every window row its source
  // row (nearest neighbour).
  SDL_Surface* laid_out = nullptr;
  int surface_w = 0, surface_h = 0, laid_w = 0, laid_h = 0;
  SDL_Rect area{};
  std::vector<int> columns_of, row_of;
  int widest = 0;  // the most window columns of one source column
  std::vector<std::uint32_t> row;

  ~Impl() {
    // With its server gone, SDL would wait for ever for the window's
    // last events: nothing of the display is given back then, as the
    // process is about to end.
    // So is a server that no longer answers.
    if (server && !server->answers()) x11_display_silent();
    if (x11_window_loss() == WindowLoss::display_gone || x11_window_loss() == WindowLoss::display_silent) {
      // Kept, like SDL's own state, as the process is about to end; not
      // even at its exit may it speak to the server.
      left_with_the_display = server.release();
      return;
    }
    server.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    if (window != nullptr) x11_window_closed();
    if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last user of SDL also lets it close its D-Bus connection.
    if (video_started && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  [[nodiscard]] bool same_as_last(const Frame& f) const {
    if (!have_shown || f.mode != last.mode || f.dac != last.dac) return false;
    if (!f.is_text()) return f.pixels == last.pixels;
    return f.text.chars == last.text.chars && f.text.attrs == last.text.attrs &&
           f.text.cursor_row == last.text.cursor_row && f.text.cursor_column == last.text.cursor_column &&
           cursor_lit(f.retrace) == cursor_lit(last.retrace) && blink_lit(f.retrace) == blink_lit(last.retrace);
  }

  void lay_out(SDL_Surface* surface) {
    laid_out = surface;
    surface_w = surface->w;
    surface_h = surface->h;
    laid_w = picture_w;
    laid_h = picture_h;
    area = letterbox(surface->w, surface->h);
    columns_of.assign(static_cast<std::size_t>(picture_w), 0);
    row_of.resize(static_cast<std::size_t>(area.h));
    // Slack for the quick conversion's whole-width writes past the end.
    row.resize(static_cast<std::size_t>(area.w) + widest_column);
    // Each window pixel shows the source pixel under its centre, as the
    // X server's stretch does.
    for (int x = 0; x < area.w; ++x) ++columns_of[static_cast<std::size_t>((2 * x + 1) * picture_w / (2 * area.w))];
    widest = *std::max_element(columns_of.begin(), columns_of.end());
    for (int y = 0; y < area.h; ++y) row_of[static_cast<std::size_t>(y)] = (2 * y + 1) * picture_h / (2 * area.h);
  }

  // Takes the frame's picture and colours; returns the first and last
  // source rows that changed (first > last: none), or all rows when the
  // colours or the size changed.
  std::pair<int, int> take(const Frame& f, const SDL_PixelFormat* format) {
    const bool text = f.is_text();
    const int w = text ? text_pixels_wide : graphics_wide;
    const int h = text ? text_pixels_high : graphics_high;
    std::array<std::uint32_t, 256> next{};
    const std::uint8_t* source = f.pixels.data();
    if (text) {
      render_text_colours(f, text_scratch);
      source = text_scratch.data();
      for (std::uint8_t c = 0; c < 16; ++c) {
        const Rgb rgb = text_colour_rgb(f, c);
        next[c] = SDL_MapRGB(format, rgb.r, rgb.g, rgb.b);
      }
    } else {
      const std::array<Rgb, 256> rgb = palette_rgb(f.dac);
      for (std::size_t i = 0; i < next.size(); ++i) next[i] = SDL_MapRGB(format, rgb[i].r, rgb[i].g, rgb[i].b);
    }
    const bool all = w != picture_w || h != picture_h || next != colours;
    picture_w = w;
    picture_h = h;
    colours = next;
    int first = h, last_row = -1;
    const auto row_bytes = static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* in = source + static_cast<std::size_t>(y) * row_bytes;
      std::uint8_t* kept = picture.data() + static_cast<std::size_t>(y) * row_bytes;
      if (!all && std::memcmp(in, kept, row_bytes) == 0) continue;
      std::memcpy(kept, in, row_bytes);
      first = std::min(first, y);
      last_row = y;
    }
    if (all) return {0, h - 1};
    return {first, last_row};
  }

  // One source row's colours into `row`, each repeated over its window
  // columns. Where no column is wider than widest_column, every source
  // pixel writes that many copies and the next one starts where its own
  // columns end, overwriting the surplus: no loop of varying length.
  void convert_row(const std::uint8_t* in) {
    std::uint32_t* o = row.data();
    if (widest <= widest_column) {
      for (std::size_t sx = 0; sx < columns_of.size(); ++sx) {
        const std::uint32_t c = colours[in[sx]];
        for (int n = 0; n < widest_column; ++n) o[n] = c;
        o += columns_of[sx];
      }
      return;
    }
    for (std::size_t sx = 0; sx < columns_of.size(); ++sx) {
      const std::uint32_t c = colours[in[sx]];
      for (int n = columns_of[sx]; n > 0; --n) *o++ = c;
    }
  }

  // Stretches the picture's source rows first..last into the window
  // surface and hands that band to the display. The borders are painted
  // only when the layout changes or the window was uncovered. Each source
  // row is converted once; the window rows that repeat it are copies.
  void present(SDL_Surface* surface, int first, int last_row) {
    bool whole = dirty;
    if (surface != laid_out || surface->w != surface_w || surface->h != surface_h || picture_w != laid_w ||
        picture_h != laid_h) {
      lay_out(surface);
      whole = true;
    }
    if (whole) {
      first = 0;
      last_row = picture_h - 1;
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    dirty = false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const auto pitch = static_cast<std::size_t>(surface->pitch);
    // A source row is converted once, into a row that stays in the cache;
    // the window rows that show it are copies of that row.
    int converted_row = -1, band_top = -1, band_bottom = -1;
    for (int y = 0; y < area.h; ++y) {
      const int sy = row_of[static_cast<std::size_t>(y)];
      if (sy < first) continue;
      if (sy > last_row) break;
      if (band_top < 0) band_top = y;
      band_bottom = y;
      if (sy != converted_row) {
        convert_row(picture.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(picture_w));
        converted_row = sy;
      }
      stream_row(reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(area.y + y) * pitch +
                                                  static_cast<std::size_t>(area.x) * 4),
                 row.data(), static_cast<std::size_t>(area.w));
    }
    rows_written();
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
      SDL_UpdateWindowSurface(window);
    } else if (band_top >= 0) {
      const SDL_Rect band{area.x, area.y + band_top, area.w, band_bottom - band_top + 1};
      SDL_UpdateWindowSurfaceRects(window, &band, 1);
    }
  }

  // Desktop full screen. The window is first moved and sized over its
  // display, so that it covers the screen also where no window manager
  // carries out the full-screen request (a bare X server); its windowed
  // place and size come back when full screen ends.
  void set_fullscreen(bool on) {
    if (on) {
      SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
      SDL_GetWindowSize(window, &windowed.w, &windowed.h);
      SDL_Rect display{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) == 0) {
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
      }
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      SDL_SetWindowFullscreen(window, 0);
      SDL_SetWindowSize(window, windowed.w, windowed.h);
      SDL_SetWindowPosition(window, windowed.x, windowed.y);
    }
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    fullscreen = on;
    dirty = true;
  }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() = default;

Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
  // The session turns SIGINT and SIGTERM into its own stop request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::unique_ptr<Window> w(new Window());
  Impl& impl = *w->impl_;
  if (Result<> video = start_video(); !video) return Failure{video.error()};
  impl.video_started = true;
  // The window is drawn by the processor into X's shared memory: a
  // stretch of at most 70 changed frames a second is cheap, while a GL
  // driver alone costs some 70 MB and, where it renders in software (a
  // virtual display, a machine without a GPU), several times the CPU. Other
  // video drivers get the surface SDL gives them. Nothing here waits for
  // the monitor's refresh, so the retrace clock keeps its 70.086 Hz.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  int width = 0, height = 0;
  if (options.scale > 0) {
    // A window larger than the desktop would hang off its edges: the
    // largest scale that fits is used instead, and the user is told.
    // Where not even one (320 x 240) fits, the largest 4:3 size that does.
    int scale = options.scale;
    width = scale * aspect_wide;
    height = scale * aspect_high;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (width > usable.w || height > usable.h)) {
      while (scale > 1 && (scale * aspect_wide > usable.w || scale * aspect_high > usable.h)) --scale;
      const bool none_fits = scale * aspect_wide > usable.w || scale * aspect_high > usable.h;
      const SDL_Rect fit = letterbox(usable.w, usable.h);
      width = none_fits ? fit.w : scale * aspect_wide;
      height = none_fits ? fit.h : scale * aspect_high;
      const std::string size = std::to_string(width) + " x " + std::to_string(height);
      w->notice_ = "--scale " + std::to_string(options.scale) + " (" + std::to_string(options.scale * aspect_wide) +
                   " x " + std::to_string(options.scale * aspect_high) + ") does not fit the screen's " +
                   std::to_string(usable.w) + " x " + std::to_string(usable.h) + ": using " +
                   (none_fits ? "a window of " + size : "--scale " + std::to_string(scale) + " (" + size + ")");
    }
  } else {
    default_size(width, height);
  }
  const Uint32 flags = SDL_WINDOW_RESIZABLE;
  impl.window = SDL_CreateWindow("zedoriay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (impl.window == nullptr) {
    return Failure{std::string("cannot open a window: ") + SDL_GetError()};
  }
  SDL_SetWindowMinimumSize(impl.window, std::min(width, aspect_wide), std::min(height, aspect_high));
  watch_x11_window(impl.window);
  if (Result<> drawing = find_drawing(impl.window, impl.server); !drawing) return Failure{drawing.error()};
  if (options.fullscreen) impl.set_fullscreen(true);
  return w;
}

void Window::on_frame(const Frame& frame) {
  Impl& impl = *impl_;
  if (impl.closed) return;
  const bool changed = !impl.same_as_last(frame);
  if (!changed && !impl.dirty) return;
  SDL_Surface* surface = impl.server ? nullptr : SDL_GetWindowSurface(impl.window);
  if (!impl.server && surface == nullptr) return;
  std::pair<int, int> rows{0, -1};
  if (changed) {
    rows = impl.take(frame, impl.server ? impl.server->format() : surface->format);
    impl.last = frame;
    impl.have_shown = true;
  }
  if (!impl.server) {
    impl.present(surface, rows.first, rows.second);
    return;
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(impl.window, &w, &h);
  impl.server->show(impl.picture.data(), impl.picture_w, impl.picture_h, impl.colours, rows.first, rows.second,
                    letterbox(w, h), w, h, impl.dirty);
  impl.dirty = false;
}

bool Window::pump(KeyboardController& keyboard) {
  Impl& impl = *impl_;
  if (!impl.closed) {
    switch (x11_window_loss()) {
      case WindowLoss::display_gone: lost_ = "the X display went away: the run ends"; break;
      case WindowLoss::display_silent: lost_ = "the X display does not answer: the run ends"; break;
      case WindowLoss::window_destroyed: lost_ = "another program destroyed the window: the run ends"; break;
      case WindowLoss::none: break;
    }
    if (!lost_.empty()) impl.closed = true;
  }
  if (impl.closed) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    x11_note_event(e);
    switch (e.type) {
      case SDL_QUIT: impl.closed = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) impl.closed = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          impl.dirty = true;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SDL_Scancode key = e.key.keysym.scancode;
        const bool down = e.type == SDL_KEYDOWN;
        const bool toggle = key == SDL_SCANCODE_F11 || ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) &&
                                                        (e.key.keysym.mod & KMOD_ALT) != 0);
        // The window's own keys are not keys of the intro.
        if (toggle) {
          if (down && e.key.repeat == 0) impl.set_fullscreen(!impl.fullscreen);
          break;
        }
        // A held key repeats its make code on a PC as well; the port shows
        // the same byte either way, so repeats need not be told apart.
        const std::uint8_t code = set1_scan_code(key);
        if (code == 0) break;
        keyboard.key_event(down ? code : static_cast<std::uint8_t>(code | 0x80u));
        if (down && e.key.repeat == 0 && !is_modifier(key)) impl.pressed = true;
        break;
      }
      default: break;
    }
  }
  if (!impl.closed && x11_window_loss() == WindowLoss::window_destroyed) {
    lost_ = "another program destroyed the window: the run ends";
    impl.closed = true;
  }
  return !impl.closed;
}

bool Window::fullscreen() const { return impl_->fullscreen; }

bool Window::key_pressed() {
  const bool pressed = impl_->pressed;
  impl_->pressed = false;
  return pressed;
}

}  // namespace zed
