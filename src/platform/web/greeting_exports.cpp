// The core's reading of a greeting, for the page and the maker
// (greeting-core.js): the same reading, rules and messages as the command
// line's --greeting, on the text of a greeting file. The greeting read
// last is kept for the maker's preview (preview_exports.cpp).
#include <emscripten.h>

#include <string>
#include <string_view>

#include "greeting/dump_greeting.hpp"
#include "greeting/greeting_texts.hpp"
#include "greeting/read_greeting.hpp"
#include "platform/web/greeting_exports.hpp"

namespace zed {
namespace {

struct Reading {
  Greeting greeting = default_greeting();
  std::string message;
  std::string name;
  std::string dump;
  std::string json;
};

Reading& reading() {
  static Reading r;
  return r;
}

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0u | (c >> 6));
    out += static_cast<char>(0x80u | (c & 0x3Fu));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0u | (c >> 12));
    out += static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
    out += static_cast<char>(0x80u | (c & 0x3Fu));
  } else {
    out += static_cast<char>(0xF0u | (c >> 18));
    out += static_cast<char>(0x80u | ((c >> 12) & 0x3Fu));
    out += static_cast<char>(0x80u | ((c >> 6) & 0x3Fu));
    out += static_cast<char>(0x80u | (c & 0x3Fu));
  }
}

// A JSON string: quotes, backslashes and control characters escaped; the
// rest is UTF-8 as it is.
std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      constexpr const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[b >> 4];
      out += hex[b & 0x0Fu];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_lines(const std::vector<TextLine>& lines) {
  std::string s = "[";
  for (const TextLine& l : lines) {
    if (s.size() > 1) s += ",";
    s += "{\"text\":" + json_string(l.text);
    if (l.x) s += ",\"x\":" + std::to_string(*l.x);
    if (l.y) s += ",\"y\":" + std::to_string(*l.y);
    s += "}";
  }
  return s + "]";
}

std::string json_of(const Greeting& g) {
  std::string s = "{";
  s += "\"name\":" + json_string(g.name) + ",\"nickname\":" + json_string(g.nickname);
  s += ",\"date\":" + json_string(g.date) + ",\"date_line\":" + json_string(g.date_line);
  s += ",\"announcement\":" + json_string(g.announcement);
  s += ",\"cake\":[" + json_string(g.cake[0]) + "," + json_string(g.cake[1]) + "]";
  s += ",\"opening\":" + json_lines(g.opening) + ",\"credits\":" + json_lines(g.credits);
  s += ",\"closing\":[";
  for (std::size_t i = 0; i < g.closing.size(); ++i) s += (i > 0 ? "," : "") + json_string(g.closing[i]);
  s += "],\"music\":" + json_string(g.music) + "}";
  return s;
}

}  // namespace

const Greeting& last_read_greeting() { return reading().greeting; }

}  // namespace zed

extern "C" {

// Reads a greeting file's text as the file `file_name` (or, with
// use_default, takes the default greeting); 1 if it may be played, else 0
// with the message in zed_greeting_message().
EMSCRIPTEN_KEEPALIVE int zed_greeting_check(const char* toml, const char* file_name, int use_default) {
  zed::Reading& r = zed::reading();
  zed::Result<zed::Greeting> read =
      use_default != 0 ? zed::Result<zed::Greeting>(zed::default_greeting()) : zed::read_greeting(toml, file_name);
  if (!read) {
    r.message = read.error();
    return 0;
  }
  r.greeting = std::move(read.value());
  r.message.clear();
  r.name.clear();
  const zed::Result<std::u32string> name = zed::fill_in("{Name}", r.greeting);
  if (name) {
    for (const char32_t c : name.value()) zed::put_utf8(r.name, c);
  }
  r.dump = zed::dump_greeting(r.greeting);
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* zed_greeting_message() { return zed::reading().message.c_str(); }
// The name as the show greets: "{Name}".
EMSCRIPTEN_KEEPALIVE const char* zed_greeting_name() { return zed::reading().name.c_str(); }
// The greeting as --dump-greeting prints it.
EMSCRIPTEN_KEEPALIVE const char* zed_greeting_dump() { return zed::reading().dump.c_str(); }

// A greeting file's values as JSON for the maker's form, or "" if the text
// is not a greeting the core accepts.
EMSCRIPTEN_KEEPALIVE const char* zed_greeting_json(const char* toml) {
  zed::Reading& r = zed::reading();
  const zed::Result<zed::Greeting> read = zed::read_greeting(toml, "greeting.toml");
  r.json = read ? zed::json_of(read.value()) : std::string();
  return r.json.c_str();
}

}  // extern "C"
