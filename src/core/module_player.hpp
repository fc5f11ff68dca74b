#pragma once
// The module player as the intro reaches it: one command per operation,
// each giving back a 16-bit result. Until an init has succeeded every
// command other than init returns 0. All commands are called from the
// intro's thread and return at once.
#include <cstdint>
#include <limits>

namespace zed {

// Order index in the high byte, row (0..63) in the low byte.
using MusicPosition = std::uint16_t;

// The song order of a position.
constexpr std::uint8_t order_of(MusicPosition p) { return static_cast<std::uint8_t>(p >> 8); }
// The row of a position.
constexpr std::uint8_t row_of(MusicPosition p) { return static_cast<std::uint8_t>(p & 0xFFu); }

// What init gives back when a card answered.
inline constexpr std::uint16_t card_found = 0x140;

class ModulePlayer {
 public:
  virtual ~ModulePlayer() = default;
  // Command 0. Card choice 0: find the card. card_found when a card answered, else 0.
  virtual std::uint16_t init(std::uint16_t card_choice) = 0;
  // Command 2. Loads the named file from the current directory; the
  // channel count (4, 6 or 8), or 0 when it cannot be opened, read or played.
  virtual std::uint16_t load(const char* file_name) = 0;
  // Command 3. Starts from the first order, row 0; loop flag 1 loops. Returns 1.
  virtual std::uint16_t play(std::uint16_t loop_flag) = 0;
  // Command 7 with jump 0: the position of the sound being heard now;
  // 0 when not playing or before the first row has been heard.
  virtual std::uint16_t position(std::uint16_t jump) = 0;
  // Command 1. Output stops; everything is given back. Returns 1.
  virtual std::uint16_t shut_down() = 0;
  // How many times the song, as heard, has passed its end and wrapped
  // back to its restart position since play. Lets a wait for an order
  // that never comes give up.
  [[nodiscard]] virtual std::uint32_t song_ends_heard() const = 0;
  // The moment, in ms on the run's clock, at which the position heard can
  // next change: the next tick already rendered that plays another row or
  // order. Infinity when nothing rendered ahead says so. A wait for the
  // song sleeps until then or until the next retrace.
  [[nodiscard]] virtual double next_change_ms() const { return std::numeric_limits<double>::infinity(); }
  // The moment before which the position heard cannot change: the next
  // change when it is rendered, else when the end of what is rendered
  // will be heard, as what comes next is rendered after it. Infinity when
  // nothing says so.
  [[nodiscard]] virtual double quiet_until_ms() const { return next_change_ms(); }
};

}  // namespace zed
