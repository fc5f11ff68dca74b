// A song nobody hears (a headless run without a recording) mixes with the
// cheapest interpolation; what the intro follows must not change with it,
// and a song heard again must sound as one heard from the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/song/xmp_engine.hpp"
#include "sound/stamped_song.hpp"

namespace zed {
namespace {

struct Played {
  std::vector<StampedSong::Heard> heard;  // at the end of every chunk
  std::vector<std::int16_t> samples;  // from the chunk `heard_from` on
};

// Renders 40 s of our module in chunks of a retrace; `from_chunk`, if not
// negative, is where set_heard(true) comes for a song begun unheard.
Played play(bool heard_at_start, int from_chunk) {
  const std::string module = (std::filesystem::path(ZED_BINARY_DIR) / "ZEDORI.MOD").string();
  XmpEngine engine;
  StampedSong song(engine);
  EXPECT_GT(engine.load(module.c_str()), 0) << engine.failure();
  engine.set_heard(heard_at_start);
  EXPECT_TRUE(song.start());
  Played p;
  std::vector<std::int16_t> chunk(2 * 685);
  for (int i = 0; i < 2800; ++i) {
    if (i == from_chunk) engine.set_heard(true);
    song.render(chunk);
    p.heard.push_back(song.heard_at(song.rendered() - 1));
    if (i >= 2000) p.samples.insert(p.samples.end(), chunk.begin(), chunk.end());
  }
  return p;
}

bool same_heard(const std::vector<StampedSong::Heard>& a, const std::vector<StampedSong::Heard>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].position != b[i].position || a[i].song_ends != b[i].song_ends) return false;
  }
  return true;
}

TEST(SongMixingTest, an_unheard_song_keeps_every_position_and_heard_again_sounds_as_ever) {
  const Played heard = play(true, -1);
  const Played unheard = play(false, -1);
  const Played heard_later = play(false, 1000);
  EXPECT_TRUE(same_heard(heard.heard, unheard.heard)) << "positions moved with the mixing";
  EXPECT_TRUE(same_heard(heard.heard, heard_later.heard));
  EXPECT_NE(heard.samples, unheard.samples) << "the unheard song mixed as finely";
  EXPECT_EQ(heard.samples, heard_later.samples) << "a song heard again kept the cheap mixing";
}

}  // namespace
}  // namespace zed
