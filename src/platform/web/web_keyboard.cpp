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

// Far more than a person types between two retraces.
constexpr std::size_t queue_size = 64;
std::array<std::uint8_t, queue_size> queue{};
std::size_t queue_head = 0;
std::size_t queue_count = 0;
bool pressed_since = false;

void enqueue(std::uint8_t code) {
  if (queue_count == queue_size) return;  // the controller's buffer is full: the key is lost
  queue[(queue_head + queue_count) % queue_size] = code;
  ++queue_count;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*) {
  // F11 and Alt+Enter belong to the page (full screen).
  if (std::strcmp(e->code, "F11") == 0 || (e->altKey && std::strcmp(e->code, "Enter") == 0)) return EM_FALSE;
  const std::uint8_t code = scan_code_of(e->code);
  if (code == 0) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
    if (e->repeat == 0) {
      pressed_since = true;
      enqueue(code);
    }
  } else {
    enqueue(static_cast<std::uint8_t>(code | 0x80u));
  }
  // The browser keeps its own keys (with Ctrl, Alt or Meta, and the
  // function keys); the others would only scroll or move the focus.
  const bool browser_key = e->ctrlKey || e->altKey || e->metaKey || e->code[0] == 'F';
  return browser_key ? EM_FALSE : EM_TRUE;
}

}  // namespace

std::uint8_t scan_code_of(const char* dom_code) {
  const std::string_view code(dom_code);
  for (const auto& [name, scan] : set1_codes) {
    if (name == code) return scan;
  }
  return 0;
}

void WebKeyboard::listen() {
  static bool listening = false;
  if (listening) return;
  listening = true;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
}

std::optional<std::uint8_t> WebKeyboard::next() {
  if (queue_count == 0) return std::nullopt;
  const std::uint8_t code = queue[queue_head];
  queue_head = (queue_head + 1) % queue_size;
  --queue_count;
  return code;
}

bool WebKeyboard::key_pressed() { return std::exchange(pressed_since, false); }

void WebKeyboard::clear() {
  queue_count = 0;
  pressed_since = false;
}

}  // namespace zed
