// Writes the fuzzer's seed modules into a directory: small songs of the
// shapes the program must cope with (4 and 8 channels, 15 instruments,
// jumps, breaks, loops, odd lengths).
#include <cstdio>
#include <fstream>
#include <string>

#include "mod_writer.hpp"

using namespace zed::test_mod;

namespace {

// Binary mode keeps the bytes as they are, and an existing seed of the same name is replaced; the
// directory must already exist.
void write(const std::string& dir, const char* name, const std::string& bytes) {
  std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  write(dir, "one_order.mod", mod_bytes(song_of(1)));
  // Orders 0 to 11 each play their own pattern, so mod_bytes stores twelve.
  write(dir, "twelve_orders.mod", mod_bytes(song_of(12)));
  ModSpec eight = song_of(3);
  // mod_bytes puts its opening notes in the first two channels only; the other six get none.
  eight.channels = 8;
  write(dir, "eight_channels.mod", mod_bytes(eight));
  ModSpec fifteen = song_of(3);
  fifteen.fifteen_instruments = true;
  write(dir, "fifteen_instruments.mod", mod_bytes(fifteen));
  ModSpec effects = song_of(4);
  effects.speed = 6;
  // Pattern, row, channel, sample, period, effect, param. A note at row 0 of channel 0 would
  // replace the cell that sets the speed.
  effects.notes = {{0, 1, 1, 31, 0xFFF, 0x0B, 0x03}, {1, 2, 2, 2, 856, 0x0D, 0x32}, {1, 3, 3, 1, 113, 0x0E, 0x63},
                   {2, 4, 0, 1, 300, 0x0F, 0x20}, {2, 5, 1, 1, 400, 0x0E, 0xE3}, {3, 6, 2, 1, 500, 0x09, 0x80},
                   {3, 7, 3, 1, 600, 0x04, 0x8F}, {3, 8, 0, 1, 700, 0x03, 0xFF}, {3, 9, 1, 1, 800, 0x0A, 0xF0}};
  effects.samples_used = 3;
  // In words, which mod_bytes doubles: the loop covers bytes 32 to 159 of each 512-byte sample.
  effects.loop_start = 16;
  effects.loop_words = 64;
  write(dir, "effects.mod", mod_bytes(effects));
  return 0;
}
