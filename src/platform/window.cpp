#include "platform/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/png_writer.hpp"
#include "platform/text_renderer.hpp"

namespace zed {
namespace {

constexpr int graphics_wide = 320;
constexpr int graphics_high = 200;
// The 4:3 area that a mode 13h or mode 3 screen fills: 320 x 200 pixels
// each 1 wide and 1.2 tall.
constexpr int aspect_wide = 320;
constexpr int aspect_high = 240;

// The PC's set-1 make code of a key, 0 for keys that the keyboard port
// never shows. Extended keys (arrows, right Ctrl and Alt, the block above
// the arrows) give the code that follows their 0xE0 prefix, which is what
// port 0x60 holds last.
std::uint8_t set1_scan_code(SDL_Scancode key) {
  static constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return letters[key - SDL_SCANCODE_A];
  // 1..9 then 0 are 0x02..0x0B, in the same order as SDL's.
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return static_cast<std::uint8_t>(0x02 + (key - SDL_SCANCODE_1));
  // F1..F10 are 0x3B..0x44.
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return static_cast<std::uint8_t>(0x3B + (key - SDL_SCANCODE_F1));
  switch (key) {
    case SDL_SCANCODE_ESCAPE: return scan_escape;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    default: return 0;
  }
}

bool is_modifier(SDL_Scancode key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }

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

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* graphics = nullptr;  // 320 x 200
  SDL_Texture* text = nullptr;      // 640 x 400
  bool video_started = false;
  bool fullscreen = false;
  bool pressed = false;
  bool closed = false;
  // The window must be drawn again (exposed, resized, mode toggled).
  bool dirty = true;
  bool have_shown = false;

  // What the window shows now, to skip frames that change nothing.
  Frame shown{};
  std::array<std::uint32_t, 256> colours{};
  std::array<std::uint32_t, static_cast<std::size_t>(graphics_wide) * graphics_high> graphics_pixels{};
  std::array<std::uint32_t, static_cast<std::size_t>(text_pixels_wide) * text_pixels_high> text_pixels{};

  ~Impl() {
    if (text != nullptr) SDL_DestroyTexture(text);
    if (graphics != nullptr) SDL_DestroyTexture(graphics);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  [[nodiscard]] bool same_as_shown(const Frame& f) const {
    if (!have_shown || f.mode != shown.mode || f.dac != shown.dac) return false;
    if (!f.is_text()) return f.pixels == shown.pixels;
    return f.text.chars == shown.text.chars && f.text.attrs == shown.text.attrs &&
           f.text.cursor_row == shown.text.cursor_row && f.text.cursor_column == shown.text.cursor_column &&
           cursor_lit(f.retrace) == cursor_lit(shown.retrace) && blink_lit(f.retrace) == blink_lit(shown.retrace);
  }

  void upload(const Frame& f) {
    if (f.is_text()) {
      render_text_xrgb(f, text_pixels);
      SDL_UpdateTexture(text, nullptr, text_pixels.data(), text_pixels_wide * 4);
      return;
    }
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = static_cast<std::uint32_t>(level_to_8bit(f.dac[3 * i])) << 16 |
                   static_cast<std::uint32_t>(level_to_8bit(f.dac[3 * i + 1])) << 8 | level_to_8bit(f.dac[3 * i + 2]);
    }
    for (std::size_t i = 0; i < graphics_pixels.size(); ++i) graphics_pixels[i] = colours[f.pixels[i]];
    SDL_UpdateTexture(graphics, nullptr, graphics_pixels.data(), graphics_wide * 4);
  }

  void present() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    const SDL_Rect area = letterbox(w, h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, shown.is_text() ? text : graphics, nullptr, &area);
    SDL_RenderPresent(renderer);
  }

  void toggle_fullscreen() {
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    dirty = true;
  }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error) {
  // The session turns SIGINT and SIGTERM into its own stop request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Presenting must never wait for the monitor: the retrace clock runs at
  // 70.086 Hz whatever the monitor's rate.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A nearest-neighbour stretch of at most 70 changed frames a second is
  // cheap on the processor, while a GL driver alone costs some 90 MB and,
  // where it renders in software (a virtual display, a machine without a
  // GPU), several times the CPU. SDL_RENDER_DRIVER in the environment
  // still picks another renderer.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  std::unique_ptr<Window> w(new Window());
  Impl& impl = *w->impl_;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  impl.video_started = true;

  int width = 0, height = 0;
  if (options.scale > 0) {
    width = options.scale * aspect_wide;
    height = options.scale * aspect_high;
  } else {
    default_size(width, height);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  impl.fullscreen = options.fullscreen;
  impl.window = SDL_CreateWindow("zedoriay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (impl.window == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl.window, aspect_wide, aspect_high);
  impl.renderer = SDL_CreateRenderer(impl.window, -1, 0);
  if (impl.renderer == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  impl.graphics = SDL_CreateTexture(impl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    graphics_wide, graphics_high);
  impl.text = SDL_CreateTexture(impl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                text_pixels_wide, text_pixels_high);
  if (impl.graphics == nullptr || impl.text == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  if (impl.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  return w;
}

void Window::on_frame(const Frame& frame) {
  Impl& impl = *impl_;
  if (impl.closed) return;
  if (!impl.same_as_shown(frame)) {
    impl.upload(frame);
    impl.shown = frame;
    impl.have_shown = true;
    impl.dirty = true;
  }
  if (!impl.dirty) return;
  impl.dirty = false;
  impl.present();
}

bool Window::pump(KeyboardController& keyboard) {
  Impl& impl = *impl_;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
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
          if (down && e.key.repeat == 0) impl.toggle_fullscreen();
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
  // Drawing of a covered or resized window resumes with the next frame.
  if (impl.dirty && impl.have_shown && !impl.closed) {
    impl.dirty = false;
    impl.present();
  }
  return !impl.closed;
}

bool Window::key_pressed() {
  const bool pressed = impl_->pressed;
  impl_->pressed = false;
  return pressed;
}

}  // namespace zed
