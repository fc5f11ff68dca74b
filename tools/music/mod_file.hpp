#pragma once
// A ProTracker module as bytes: the one writer of the composer, the tests
// and the fuzzer's seeds. By default 31 instrument slots, 4 channels,
// "M.K.", 64-row patterns; the layout fields below let the tests write the
// malformed and unusual files a loader must survive.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zed::mod {

inline constexpr int channels = 4;
inline constexpr int max_channels = 8;
inline constexpr int rows = 64;
inline constexpr int instrument_slots = 31;

// The 36 standard periods, C-1 (index 0) to B-3 (index 35).
inline constexpr std::array<std::uint16_t, 36> periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

struct Sample {
  std::string name;
  std::vector<std::int8_t> data;  // even length; the file stores words
  std::uint8_t volume = 64;       // 0..64
  std::uint32_t loop_start = 0;   // in bytes, even
  std::uint32_t loop_length = 0;  // in bytes, even; 0 = not looped
};

struct Cell {
  int note = -1;                // index into periods, or -1 for none
  std::uint8_t instrument = 0;  // 1..31, 0 for none (the file holds 8 bits)
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
  std::uint16_t period = 0;     // written as it is when note is -1 (12 bits)
};

// Channels beyond the module's channel count are not written.
using Pattern = std::array<std::array<Cell, max_channels>, rows>;

struct Module {
  std::string title;
  std::vector<Sample> samples;  // at most as many as slots; the rest are empty
  std::vector<Pattern> patterns;
  std::vector<std::uint8_t> orders;  // 1..128 pattern numbers

  // The file's layout.
  int channels = mod::channels;    // 1..8
  int instrument_slots = mod::instrument_slots;  // 31, or 15 (no signature)
  std::string signature;           // empty: "M.K." for 4 channels, else "nCHN"
  int song_length = -1;            // -1: the number of orders
  int stored_patterns = -1;        // -1: up to the highest order; missing ones empty
  // 0x7F: a song loops through a Bxx of its own.
  std::uint8_t restart = 0x7F;
  // The repeat length of an empty slot, in words. Loaders guess the
  // tracker that wrote a file from such details, and play some effects
  // as that tracker did.
  std::uint16_t empty_repeat_words = 1;
};

// The file's bytes. Unlooped samples get a repeat length of one word.
std::vector<std::uint8_t> write(const Module& module);

}  // namespace zed::mod
