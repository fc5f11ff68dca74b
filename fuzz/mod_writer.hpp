#pragma once
// Small modules for tests and fuzzing seeds, described by what they do
// to a loader and written by the module writer of the composer. 31
// instruments: title, 31 sample headers, song length, restart, 128 orders
// and the signature at 1080 (1084 bytes); 15 instruments: no signature
// (600 bytes). Then the patterns, 64 rows of 4 bytes per channel, then the
// sample data.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "music/mod_file.hpp"

namespace zed::test_mod {

struct Note {
  std::uint8_t pattern = 0;
  std::uint8_t row = 0;
  std::uint8_t channel = 0;
  std::uint8_t sample = 0;
  std::uint16_t period = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

struct ModSpec {
  bool fifteen_instruments = false;
  unsigned channels = 4;
  std::string signature;  // empty: "M.K." for 4 channels, else "nCHN"
  std::vector<std::uint8_t> orders{0};
  int song_length = -1;  // -1: the number of orders
  int patterns = -1;     // patterns stored; -1: highest order + 1
  std::uint16_t sample_words = 256;  // declared length of every used sample
  std::uint16_t loop_start = 0;
  std::uint16_t loop_words = 1;
  unsigned samples_used = 1;
  // Every pattern starts with a note and, unless told otherwise, speed 1:
  // a pattern then lasts 64 ticks (1.28 s), so whole runs stay short.
  std::uint8_t speed = 1;
  std::vector<Note> notes;
};

inline void put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v & 0xFFu);
}

// The module as a file, through the one module writer. Every pattern
// starts with a note on its first two channels and, in channel 0, the
// speed; then come the notes that the ModSpec lists.
inline std::string mod_bytes(const ModSpec& m) {
  mod::Module module;
  module.title = "RELTEST!";
  module.channels = static_cast<int>(m.channels);
  module.instrument_slots = m.fifteen_instruments ? 15 : 31;
  module.signature = m.signature;
  module.song_length = m.song_length;
  module.stored_patterns = m.patterns;
  module.restart = 0;
  module.empty_repeat_words = 0;
  module.orders = m.orders;
  std::uint8_t highest = 0;
  for (auto o : m.orders) highest = std::max(highest, o);
  const std::size_t patterns = m.patterns >= 0 ? static_cast<std::size_t>(m.patterns) : highest + 1u;
  module.patterns.resize(patterns);
  for (auto& p : module.patterns) {
    p[0][0] = mod::Cell{-1, 1, 0x0F, m.speed, 428};
    if (m.channels > 1) p[0][1] = mod::Cell{-1, 1, 0, 0, 214};
  }
  for (const Note& n : m.notes) {
    if (n.pattern >= patterns || n.row >= mod::rows || n.channel >= mod::max_channels) continue;
    module.patterns[n.pattern][n.row][n.channel] = mod::Cell{-1, n.sample, n.effect, n.param, n.period};
  }
  const unsigned slots = m.fifteen_instruments ? 15u : 31u;
  for (unsigned i = 0; i < m.samples_used && i < slots; ++i) {
    mod::Sample smp;
    smp.name = "square";
    for (unsigned b = 0; b < 2u * m.sample_words; ++b) smp.data.push_back(static_cast<std::int8_t>((b & 8u) ? 0x60 : -0x60));
    smp.loop_start = 2u * m.loop_start;
    smp.loop_length = 2u * m.loop_words;
    module.samples.push_back(std::move(smp));
  }
  const std::vector<std::uint8_t> bytes = mod::write(module);
  return {bytes.begin(), bytes.end()};
}

// A song of `orders` orders of one pattern each (order i plays pattern i).
inline ModSpec song_of(unsigned orders) {
  ModSpec m;
  m.orders.clear();
  for (unsigned i = 0; i < orders; ++i) m.orders.push_back(static_cast<std::uint8_t>(i));
  return m;
}

}  // namespace zed::test_mod
