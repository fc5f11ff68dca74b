// The window of a real-time run: its keys as the keyboard port shows them,
// and the keys that are the window's own (F11, Alt+Enter), under a private
// X server; and its picture, pixel by pixel, both as the X server shows it
// and as the window stretches it into SDL's surface itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/keyboard.hpp"
#include "display/dac_colour.hpp"
#include "platform/desktop/scan_codes.hpp"
#include "platform/desktop/window.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

TEST(ScanCodeTest, keys_give_their_set_1_make_codes) {
  const struct {
    SDL_Scancode key;
    std::uint8_t code;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_9, 0x0A},     {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_MINUS, 0x0C},  {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x1D},  {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_L, 0x26},     {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_M, 0x32},     {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_RALT, 0x38},  {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},   {SDL_SCANCODE_F10, 0x44},   {SDL_SCANCODE_HOME, 0x47},
      {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_LEFT, 0x4B},   {SDL_SCANCODE_RIGHT, 0x4D}, {SDL_SCANCODE_DOWN, 0x50},
      {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},
      // Keys the port never shows.
      {SDL_SCANCODE_F13, 0},       {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(set1_scan_code(c.key), c.code) << SDL_GetScancodeName(c.key);
  // Every letter has a code of its own.
  std::set<std::uint8_t> letters;
  for (int k = SDL_SCANCODE_A; k <= SDL_SCANCODE_Z; ++k) letters.insert(set1_scan_code(static_cast<SDL_Scancode>(k)));
  EXPECT_EQ(letters.size(), 26u);
  EXPECT_EQ(letters.count(0), 0u);
}

class WindowKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x_.display().empty()) GTEST_SKIP() << "no Xvfb: the window's keys need an X server";
    setenv("DISPLAY", x_.display().c_str(), 1);
    auto opened = Window::open(WindowOptions{false, 1});
    ASSERT_TRUE(opened) << opened.error();
    window_ = std::move(opened.value());
    window_->pump(keyboard_);
  }
  void TearDown() override {
    window_.reset();
    unsetenv("DISPLAY");
  }

  // A key event as the X server would deliver it, then one pump.
  void key(bool down, SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    ASSERT_TRUE(window_->pump(keyboard_));
  }

  test::XServer x_;
  std::unique_ptr<Window> window_;
  KeyboardController keyboard_;
};

TEST_F(WindowKeysTest, presses_and_releases_reach_the_keyboard_port) {
  key(true, SDL_SCANCODE_A);
  EXPECT_EQ(keyboard_.read_data_port(), 0x1E);
  EXPECT_TRUE(window_->key_pressed());
  EXPECT_FALSE(window_->key_pressed()) << "told once";
  key(false, SDL_SCANCODE_A);
  EXPECT_EQ(keyboard_.read_data_port(), 0x9E);
  key(true, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(keyboard_.read_data_port(), scan_escape);
  key(false, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(keyboard_.read_data_port(), 0x81);
  EXPECT_TRUE(window_->key_pressed());
  // A modifier reaches the port but is no key press of its own.
  key(true, SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(keyboard_.read_data_port(), 0x2A);
  EXPECT_FALSE(window_->key_pressed());
  // Enter without Alt is a key of the intro.
  key(true, SDL_SCANCODE_RETURN);
  EXPECT_EQ(keyboard_.read_data_port(), 0x1C);
  EXPECT_FALSE(window_->fullscreen());
}

TEST_F(WindowKeysTest, f11_and_alt_enter_toggle_full_screen_and_stay_off_the_port) {
  key(true, SDL_SCANCODE_B);
  key(false, SDL_SCANCODE_B);
  window_->key_pressed();
  // The press is read first, then the port holds the release.
  EXPECT_EQ(keyboard_.read_data_port(), 0x30);
  const std::uint8_t before = keyboard_.read_data_port();
  EXPECT_EQ(before, 0xB0);
  ASSERT_FALSE(window_->fullscreen());
  const struct {
    SDL_Scancode key;
    Uint16 mod;
  } toggles[] = {{SDL_SCANCODE_F11, KMOD_NONE}, {SDL_SCANCODE_RETURN, KMOD_LALT}, {SDL_SCANCODE_KP_ENTER, KMOD_RALT},
                 {SDL_SCANCODE_F11, KMOD_LSHIFT}};
  bool full = false;
  for (const auto& t : toggles) {
    SCOPED_TRACE(SDL_GetScancodeName(t.key));
    key(true, t.key, t.mod);
    full = !full;
    EXPECT_EQ(window_->fullscreen(), full);
    // A held key repeats without toggling again; its release does nothing.
    key(true, t.key, t.mod, 1);
    key(false, t.key, t.mod);
    EXPECT_EQ(window_->fullscreen(), full);
    EXPECT_EQ(keyboard_.read_data_port(), before);
    EXPECT_FALSE(window_->key_pressed());
  }
  EXPECT_FALSE(window_->fullscreen());
}

// What the X server shows of the window, as rows of RGB bytes, grabbed by
// another client (FFmpeg) as a viewer's screen would be.
std::vector<std::uint8_t> grab(const std::string& display, int x, int y, int w, int h, const std::string& file) {
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -f x11grab -video_size " + std::to_string(w) +
                              "x" + std::to_string(h) + " -draw_mouse 0 -i " + display + "+" + std::to_string(x) + "," +
                              std::to_string(y) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + file;
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A frame whose neighbouring pixels all differ, in a palette of many
// colours.
Frame picture_frame() {
  Frame frame;
  frame.mode = mode::graphics_13h;
  for (std::size_t i = 0; i < frame.dac.size(); ++i) frame.dac[i] = static_cast<std::uint8_t>((i * 37u + 5u) & 63u);
  for (std::size_t i = 0; i < screen_pixels; ++i) {
    frame.pixels[i] = static_cast<std::uint8_t>(((i % 320) * 7u + (i / 320) * 13u + (i % 320) * (i / 320)) & 0xFFu);
  }
  return frame;
}

// How many of the window's pixels (rows of RGB bytes) do not show the
// frame's pixel under their centre, in the DAC's colour; the first few are
// reported.
int wrong_pixels(const Frame& frame, const std::vector<std::uint8_t>& shown, int ww, int wh) {
  const std::array<Rgb, 256> rgb = palette_rgb(frame.dac);
  int wrong = 0;
  for (int y = 0; y < wh; ++y) {
    for (int px = 0; px < ww; ++px) {
      const int sx = (2 * px + 1) * 320 / (2 * ww);
      const int sy = (2 * y + 1) * 200 / (2 * wh);
      const Rgb want = rgb[frame.pixels[static_cast<std::size_t>(sy) * 320u + static_cast<std::size_t>(sx)]];
      const std::uint8_t* got =
          &shown[(static_cast<std::size_t>(y) * static_cast<std::size_t>(ww) + static_cast<std::size_t>(px)) * 3u];
      if (got[0] != want.r || got[1] != want.g || got[2] != want.b) {
        if (++wrong <= 3) {
          ADD_FAILURE() << "window pixel (" << px << ", " << y << ") should show (" << sx << ", " << sy << ")";
        }
      }
    }
  }
  return wrong;
}

SDL_Window* the_sdl_window() {
  SDL_Window* sdl = nullptr;
  for (Uint32 id = 1; sdl == nullptr && id < 16; ++id) sdl = SDL_GetWindowFromID(id);
  return sdl;
}

// Shows a whole frame, then one that changed a band of rows only, then
// one whose colour 200 is left only in rows 100..109, then one that
// changes colour 200 alone, and checks every window pixel after each;
// look(sdl window, w, h) says what the window shows.
template <class Look>
void check_window_pixels(int scale, Look look) {
  auto opened = Window::open(WindowOptions{false, scale});
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<Window> window = std::move(opened.value());
  KeyboardController keyboard;
  Frame frame = picture_frame();
  SDL_Window* sdl = the_sdl_window();
  ASSERT_NE(sdl, nullptr);
  const std::array<std::pair<const char*, void (*)(Frame&)>, 4> steps{{
      {"whole frame", [](Frame&) {}},
      {"rows 50..59 changed",
       [](Frame& f) {
         for (std::size_t i = 50 * 320; i < 60 * 320; ++i) f.pixels[i] = static_cast<std::uint8_t>(~f.pixels[i]);
       }},
      {"colour 200 left in rows 100..109 only",
       [](Frame& f) {
         for (std::size_t i = 0; i < screen_pixels; ++i) {
           if (f.pixels[i] == 200 && (i < 100 * 320 || i >= 110 * 320)) f.pixels[i] = 201;
         }
       }},
      {"colour 200 alone changed",
       [](Frame& f) {
         for (std::size_t c = 0; c < 3; ++c) f.dac[200 * 3 + c] = static_cast<std::uint8_t>(63 - f.dac[200 * 3 + c]);
       }},
  }};
  for (std::size_t pass = 0; pass < steps.size(); ++pass) {
    SCOPED_TRACE(steps[pass].first);
    steps[pass].second(frame);
    frame.retrace = static_cast<std::uint64_t>(pass);
    window->on_frame(frame);
    // The window maps, the server draws: a few pumps and a moment.
    for (int i = 0; i < 20; ++i) {
      window->pump(keyboard);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int ww = 0, wh = 0;
    SDL_GetWindowSize(sdl, &ww, &wh);
    ASSERT_EQ(ww, 320 * scale);
    ASSERT_EQ(wh, 240 * scale);
    const std::vector<std::uint8_t> shown = look(sdl, ww, wh);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(ww) * static_cast<std::size_t>(wh) * 3u);
    EXPECT_EQ(wrong_pixels(frame, shown, ww, wh), 0);
  }
}

// Every window pixel shows the frame's pixel under its centre, in the DAC's
// colour, at a whole and at a broken scale, after a whole frame, a frame
// that changed a band of rows only and one that changed a colour shown in
// a band only: on an X server, as another client sees the screen.
TEST(WindowPictureTest, every_window_pixel_shows_the_source_pixel_under_its_centre) {
  if (std::system("command -v ffmpeg > /dev/null") != 0) GTEST_SKIP() << "no ffmpeg to look at the screen";
  for (const int scale : {1, 4}) {
    SCOPED_TRACE("--scale " + std::to_string(scale));
    // A server of its own for each window: Xvfb starts over once its last
    // client has gone, and may refuse a connection while it does.
    test::XServer x("1920x1080x24");
    if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", x.display().c_str(), 1);
    check_window_pixels(scale, [&x](SDL_Window* sdl, int ww, int wh) {
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(sdl, &wx, &wy);
      return grab(x.display(), wx, wy, ww, wh, testing::TempDir() + "window-" + std::to_string(getpid()) + ".rgb");
    });
  }
  unsetenv("DISPLAY");
}

// The same through the window's own stretch into SDL's surface, which
// drivers without the X server's RENDER take: SDL's dummy driver keeps the
// surface in memory, where it is read back.
TEST(WindowPictureTest, the_surface_path_shows_the_same_pixels) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // 1 and 3 fit the dummy driver's 1024 x 768 desktop; 3 breaks the rows.
  for (const int scale : {1, 3}) {
    SCOPED_TRACE("--scale " + std::to_string(scale));
    check_window_pixels(scale, [](SDL_Window* sdl, int ww, int wh) {
      std::vector<std::uint8_t> shown;
      SDL_Surface* surface = SDL_GetWindowSurface(sdl);
      if (surface == nullptr || surface->w != ww || surface->h != wh) return shown;
      SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
      if (rgb == nullptr) return shown;
      for (int y = 0; y < wh; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgb->pixels) +
                          static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb->pitch);
        shown.insert(shown.end(), row, row + static_cast<std::size_t>(ww) * 3u);
      }
      SDL_FreeSurface(rgb);
      return shown;
    });
  }
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace zed
