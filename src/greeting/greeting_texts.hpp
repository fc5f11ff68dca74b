#pragma once
// What the show draws and prints of a greeting: its texts with the
// placeholders filled in and folded for the place that shows them, each
// line of the opening and the credits at its place, the closing message
// in code page 437. Only for a greeting that check_greeting accepts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "greeting/greeting.hpp"
#include "greeting/letters.hpp"

namespace zed {

// The text with {name}, {Name}, {NAME}, {nickname} and {date} filled in
// from g. A brace that does not hold a word stays as it is; a word that is
// no placeholder is refused ("... has the unknown placeholder {nom}; ...").
Result<std::u32string> fill_in(std::string_view text, const Greeting& g);
// Whether the text holds a placeholder at all.
bool has_placeholder(std::string_view text);
// The keys whose values the text's placeholders take: "name" (for {name},
// {Name} and {NAME}), "nickname", "date"; each once, in that order.
std::vector<std::string> placeholder_keys(std::string_view text);

// The name as the logo draws it (lower case), the nickname as the cake
// does (case kept), the date as the display face does (capitals).
std::string logo_text(const Greeting& g);
std::string cake_text(std::string_view text, const Greeting& g);
std::string display_text(std::string_view text, const Greeting& g);

// One line of the letter sheet: capitals and the characters that leave
// gaps, from column x and row y (the top left of its first cell).
struct PlacedLine {
  std::string text;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

struct ScreenTexts {
  std::vector<PlacedLine> opening;
  std::vector<PlacedLine> credits;
  // The closing message's bytes, each line ended by CR LF.
  std::vector<std::uint8_t> closing;
};

ScreenTexts screen_texts(const Greeting& g);

}  // namespace zed
