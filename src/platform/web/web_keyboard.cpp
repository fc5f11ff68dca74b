#include "platform/web/web_keyboard.hpp"

#include <emscripten/html5.h>

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace zed {
namespace {

// Keys of a PC/AT keyboard by the codes browsers give them; the extended
// keys (arrows and the block above them) share the codes of the keypad
// keys they once were.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 79> set1_codes{{
    {"Escape", 0x01},      {"Digit1", 0x02},     {"Digit2", 0x03},       {"Digit3", 0x04},
    {"Digit4", 0x05},      {"Digit5", 0x06},     {"Digit6", 0x07},       {"Digit7", 0x08},
    {"Digit8", 0x09},      {"Digit9", 0x0A},     {"Digit0", 0x0B},       {"Minus", 0x0C},
    {"Equal", 0x0D},       {"Backspace", 0x0E},  {"Tab", 0x0F},          {"KeyQ", 0x10},
    {"KeyW", 0x11},        {"KeyE", 0x12},       {"KeyR", 0x13},         {"KeyT", 0x14},
    {"KeyY", 0x15},        {"KeyU", 0x16},       {"KeyI", 0x17},         {"KeyO", 0x18},
    {"KeyP", 0x19},        {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C},
    {"ControlLeft", 0x1D}, {"KeyA", 0x1E},       {"KeyS", 0x1F},         {"KeyD", 0x20},
    {"KeyF", 0x21},        {"KeyG", 0x22},       {"KeyH", 0x23},         {"KeyJ", 0x24},
    {"KeyK", 0x25},        {"KeyL", 0x26},       {"Semicolon", 0x27},    {"Quote", 0x28},
    {"Backquote", 0x29},   {"ShiftLeft", 0x2A},  {"Backslash", 0x2B},    {"KeyZ", 0x2C},
    {"KeyX", 0x2D},        {"KeyC", 0x2E},       {"KeyV", 0x2F},         {"KeyB", 0x30},
    {"KeyN", 0x31},        {"KeyM", 0x32},       {"Comma", 0x33},        {"Period", 0x34},
    {"Slash", 0x35},       {"ShiftRight", 0x36}, {"NumpadMultiply", 0x37}, {"AltLeft", 0x38},
    {"Space", 0x39},       {"CapsLock", 0x3A},   {"F1", 0x3B},           {"F2", 0x3C},
    {"F3", 0x3D},          {"F4", 0x3E},         {"F5", 0x3F},           {"F6", 0x40},
    {"F7", 0x41},          {"F8", 0x42},         {"F9", 0x43},           {"F10", 0x44},
    {"Home", 0x47},        {"ArrowUp", 0x48},    {"PageUp", 0x49},       {"ArrowLeft", 0x4B},
    {"ArrowRight", 0x4D},  {"End", 0x4F},        {"ArrowDown", 0x50},    {"PageDown", 0x51},
    {"Insert", 0x52},      {"Delete", 0x53},     {"F12", 0x58},
}};

EM_BOOL key_callback(int type, const EmscriptenKeyboardEvent* e, void* keyboard) {
  // F11 and Alt+Enter belong to the page (full screen); the browser keeps
  // its own keys (with Ctrl, Alt or Meta, and the function keys).
  const bool browser_key = e->ctrlKey || e->altKey || e->metaKey || e->code[0] == 'F';
  const bool taken = static_cast<WebKeyboard*>(keyboard)->on_key(type == EMSCRIPTEN_EVENT_KEYDOWN, e->repeat != 0,
                                                                 browser_key, e->code);
  return taken ? EM_TRUE : EM_FALSE;
}

}  // namespace

std::uint8_t scan_code_of(const char* dom_code) {
  const std::string_view code(dom_code);
  for (const auto& [name, scan] : set1_codes) {
    if (name == code) return scan;
  }
  return 0;
}

bool WebKeyboard::on_key(bool down, bool repeat, bool browser_key, const char* dom_code) {
  if (std::strcmp(dom_code, "F11") == 0) return false;
  const std::uint8_t code = scan_code_of(dom_code);
  if (code == 0) return false;
  if (!down) {
    enqueue(static_cast<std::uint8_t>(code | 0x80u));
  } else if (!repeat) {
    pressed_since_ = true;
    enqueue(code);
  }
  // The others would only scroll the page or move the focus.
  return !browser_key;
}

void WebKeyboard::enqueue(std::uint8_t code) {
  if (count_ == queue_size) return;  // the controller's buffer is full: the key is lost
  queue_[(head_ + count_) % queue_size] = code;
  ++count_;
}

void WebKeyboard::listen() {
  if (listening_) return;
  listening_ = true;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, key_callback);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, key_callback);
}

std::optional<std::uint8_t> WebKeyboard::next() {
  if (count_ == 0) return std::nullopt;
  const std::uint8_t code = queue_[head_];
  head_ = (head_ + 1) % queue_size;
  --count_;
  return code;
}

bool WebKeyboard::key_pressed() { return std::exchange(pressed_since_, false); }

void WebKeyboard::clear() {
  count_ = 0;
  pressed_since_ = false;
}

WebKeyboard& page_keyboard() {
  static WebKeyboard keyboard;
  return keyboard;
}

}  // namespace zed
