#pragma once
// A small MOD writer for tests and fuzzing seeds. 31 instruments: title,
// 31 sample headers, song length, restart, 128 orders and the signature at
// 1080 (1084 bytes); 15 instruments: no signature (600 bytes). Then the
// patterns, 64 rows of 4 bytes per channel, then the sample data.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

inline void put_note(std::string& s, std::size_t at, const Note& n) {
  s[at] = static_cast<char>((n.sample & 0xF0u) | ((n.period >> 8) & 0x0Fu));
  s[at + 1] = static_cast<char>(n.period & 0xFFu);
  s[at + 2] = static_cast<char>(((n.sample & 0x0Fu) << 4) | (n.effect & 0x0Fu));
  s[at + 3] = static_cast<char>(n.param);
}

inline std::string mod_bytes(const ModSpec& m) {
  const unsigned instruments = m.fifteen_instruments ? 15u : 31u;
  const std::size_t header = 20u + instruments * 30u + 2u + 128u + (m.fifteen_instruments ? 0u : 4u);
  std::uint8_t highest = 0;
  for (auto o : m.orders) highest = std::max(highest, o);
  const unsigned patterns = m.patterns >= 0 ? static_cast<unsigned>(m.patterns) : highest + 1u;
  const std::size_t pattern_bytes = 64u * 4u * m.channels;
  std::string s(header + patterns * pattern_bytes, '\0');

  s.replace(0, 8, "RELTEST!");
  for (unsigned i = 0; i < m.samples_used && i < instruments; ++i) {
    const std::size_t h = 20u + i * 30u;
    s.replace(h, 6, "square");
    put16(s, h + 22, m.sample_words);
    s[h + 25] = 64;  // volume
    put16(s, h + 26, m.loop_start);
    put16(s, h + 28, m.loop_words);
  }
  const std::size_t song = 20u + instruments * 30u;
  const int length = m.song_length >= 0 ? m.song_length : static_cast<int>(m.orders.size());
  s[song] = static_cast<char>(length);
  s[song + 1] = 0;
  for (std::size_t i = 0; i < m.orders.size() && i < 128; ++i) s[song + 2 + i] = static_cast<char>(m.orders[i]);
  if (!m.fifteen_instruments) {
    std::string sig = m.signature;
    if (sig.empty()) sig = m.channels == 4 ? "M.K." : std::to_string(m.channels) + "CHN";
    s.replace(1080, 4, sig);
  }

  for (unsigned p = 0; p < patterns; ++p) {
    const std::size_t at = header + p * pattern_bytes;
    put_note(s, at, Note{static_cast<std::uint8_t>(p), 0, 0, 1, 428, 0x0F, m.speed});
    if (m.channels > 1) put_note(s, at + 4, Note{static_cast<std::uint8_t>(p), 0, 1, 1, 214, 0, 0});
  }
  for (const Note& n : m.notes) {
    if (n.pattern >= patterns) continue;
    put_note(s, header + n.pattern * pattern_bytes + (n.row * m.channels + n.channel) * 4u, n);
  }
  for (unsigned i = 0; i < m.samples_used; ++i) {
    for (unsigned b = 0; b < 2u * m.sample_words; ++b) s.push_back(static_cast<char>((b & 8u) ? 0x60 : 0xA0));
  }
  return s;
}

// A song of `orders` orders of one pattern each (order i plays pattern i).
inline ModSpec song_of(unsigned orders) {
  ModSpec m;
  m.orders.clear();
  for (unsigned i = 0; i < orders; ++i) m.orders.push_back(static_cast<std::uint8_t>(i));
  return m;
}

}  // namespace zed::test_mod
