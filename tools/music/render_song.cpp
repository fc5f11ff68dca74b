// Renders a module to a 48 kHz stereo WAV file through the program's own
// player, for listening, statistics and spectrograms:
//   render_song ZEDORI.MOD OUT.WAV SECONDS
// It also prints the moment each order is first heard.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/song/xmp_engine.hpp"
#include "sound/audio_output.hpp"
#include "sound/stamped_song.hpp"

namespace {

// Shifting out the low byte first gives the little-endian order WAV needs, whatever the host's
// byte order.
void put32(std::FILE* f, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFFu), f);
}
void put16(std::FILE* f, std::uint32_t v) {
  for (int i = 0; i < 2; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFFu), f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: render_song MODULE OUT.WAV SECONDS\n");
    return 2;
  }
  zed::XmpEngine engine;
  zed::StampedSong song(engine);
  if (engine.load(argv[1]) == 0 || !song.start()) {
    std::fprintf(stderr, "render_song: cannot play %s\n", argv[1]);
    return 1;
  }
  // The frame count is fixed before anything is written, because both sizes in the header depend
  // on it and the loop below writes exactly that many frames.
  const auto frames = static_cast<std::uint32_t>(std::atof(argv[3]) * zed::sample_rate);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) return 1;
  std::fwrite("RIFF", 1, 4, f);
  // 36 counts the header bytes after this field: 4 for WAVE, 24 for the format chunk and 8 for the
  // data chunk's head. One second is 48000 * 4 + 36 = 192036.
  put32(f, 36 + frames * 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  put16(f, 1);
  put16(f, 2);
  put32(f, zed::sample_rate);
  put32(f, zed::sample_rate * 4);
  put16(f, 4);
  put16(f, 16);
  std::fwrite("data", 1, 4, f);
  put32(f, frames * 4);
  std::vector<std::int16_t> block(960 * 2);
  int last_order = -1;
  for (std::uint32_t done = 0; done < frames; done += 960) {
    // The last block may be shorter than 960 frames; n keeps the output in step with the size in
    // the header.
    const std::uint32_t n = std::min<std::uint32_t>(960, frames - done);
    song.render(std::span<std::int16_t>(block.data(), n * 2u));
    // Asked once per block, for its first frame, so the printed times are multiples of 20 ms.
    const auto heard = song.heard_at(done);
    const int order = heard.position >> 8;
    if (order != last_order) {
      std::printf("%8.2f s  order %2d  (song ends %u)\n", done / 48000.0, order, heard.song_ends);
      last_order = order;
    }
    for (std::uint32_t i = 0; i < n * 2; ++i) put16(f, static_cast<std::uint16_t>(block[i]));
  }
  std::fclose(f);
  return 0;
}
