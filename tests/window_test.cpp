// The window of a real-time run: its keys as the keyboard port shows them,
// and the keys that are the window's own (F11, Alt+Enter), under a private
// X server.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "core/keyboard.hpp"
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

}  // namespace
}  // namespace zed
