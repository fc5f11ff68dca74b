#pragma once
// The greeting: everything a person can change about the show (who it
// greets, the date, the words, the closing message, the music), as one
// value whose default is the original greeting. Texts are UTF-8 as the
// person wrote them, with their placeholders ({name}, {Name}, {NAME},
// {nickname}, {date}); folding and filling in happen when the pictures
// and the screen texts are made from it (greeting_texts.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zed {

// One line of the opening or the credits. Without x it is centred; without
// y it takes the row of the original's line of the same number.
struct TextLine {
  std::string text;
  std::optional<std::int64_t> x;
  std::optional<std::int64_t> y;
  bool operator==(const TextLine&) const = default;
};

struct Greeting {
  std::string name;                 // the metal logo and the water
  std::string nickname;             // what the cake calls them
  std::string date;                 // stands for {date}
  std::string date_line;            // the first announcement picture
  std::string announcement;         // the second announcement picture
  std::array<std::string, 2> cake;  // the two words on the cake's side
  std::vector<TextLine> opening;    // glowing in line by line
  std::vector<TextLine> credits;    // glowing in letter by letter
  std::vector<std::string> closing;  // the closing message on the text screen
  std::string music;                // a module instead of our tune; empty for ours
  bool operator==(const Greeting&) const = default;
};

// The original greeting, with the original's places of every line.
Greeting default_greeting();

// The limits that keep every scene right, counted after folding.
namespace greeting_limits {
inline constexpr std::size_t name = 12;
inline constexpr std::size_t nickname = 12;
inline constexpr std::size_t date = 16;
inline constexpr std::size_t announcement = 24;  // date_line and announcement
inline constexpr std::size_t cake = 12;
inline constexpr std::size_t opening_lines = 4;
inline constexpr std::size_t credits_lines = 11;
inline constexpr std::size_t line_characters = 38;  // opening and credits
inline constexpr std::size_t closing_lines = 20;
inline constexpr std::size_t closing_columns = 79;
// The last letter cell of a line starts at most here, and its top row.
inline constexpr std::int64_t last_cell_x = 312;
inline constexpr std::int64_t last_row_y = 192;
}  // namespace greeting_limits

// The rows of the original's lines, which lines without a y take.
inline constexpr std::array<std::uint16_t, 4> opening_rows = {40, 50, 110, 120};
inline constexpr std::array<std::uint16_t, 11> credits_rows = {40, 50, 60, 70, 80, 110, 120, 130, 140, 150, 160};

// The column at which a line of n characters is centred: the left column
// of its first cell, on an even column.
constexpr std::int64_t centred_x(std::size_t n) {
  const std::int64_t x = (320 - 8 * static_cast<std::int64_t>(n)) / 2;
  return x - (x % 2 + 2) % 2;
}

}  // namespace zed
