#include "greeting/drawable.hpp"

#include <string_view>

namespace zed {
namespace {

bool in(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool logo_draws(char c) { return lower(c) || in(" -'", c); }
bool display_face_draws(char c) { return upper(c) || digit(c) || in(" .,'!?-:/;", c); }
bool cake_draws(char c) { return upper(c) || lower(c) || in(" -'", c); }
bool letter_sheet_takes(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace zed
