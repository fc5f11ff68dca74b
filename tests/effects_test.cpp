// The four effect scenes: moving light, candle flames, water ripple and
// credits backdrop. The fast kernels are compared with plain reference
// loops, written as the rules read, on real data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "effects/candles.hpp"
#include "effects/credits_backdrop.hpp"
#include "effects/kernel_path.hpp"
#include "effects/light.hpp"
#include "effects/ripple.hpp"
#include "intro/machine.hpp"
#include "intro/scenes.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/headless/virtual_clock.hpp"

namespace zed {

// Failures name the kernel path.
void PrintTo(KernelPath path, std::ostream* out) { *out << kernel_path_name(path); }

namespace {

// A player whose song position follows a script: each position call
// takes the next order index (the last one repeats), and every call adds
// ends_per_call to the count of song ends heard.
class ScriptedPlayer final : public ModulePlayer {
 public:
  // Keep at least one element here: position() clamps to size() - 1, which wraps round for an
  // empty vector.
  std::vector<std::uint8_t> orders{0};
  std::uint32_t ends_per_call = 0;
  std::size_t calls = 0;

  std::uint16_t init(std::uint16_t) override { return 0x140; }
  std::uint16_t load(const char*) override { return 4; }
  std::uint16_t play(std::uint16_t) override { return 1; }
  std::uint16_t position(std::uint16_t) override {
    // Call n takes element n until the script runs out; {3, 4} gives 3, 4, 4, 4 and so on. The
    // tests also read calls to learn how often a scene asked.
    const std::uint8_t order = orders[std::min(calls, orders.size() - 1)];
    ++calls;
    // Song ends advance only when a scene asks for the position, so a test can tell on which frame
    // a given end is heard.
    ends_ += ends_per_call;
    // The order index travels in the high byte: order 5 is returned as 0x0500, with a low byte of
    // 0.
    return static_cast<std::uint16_t>(order << 8);
  }
  std::uint16_t shut_down() override { return 1; }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return ends_; }

 private:
  std::uint32_t ends_ = 0;
};

// Everything a scene needs to run without hardware. The order of the members matters: the trace
// takes the clock's address, the machine is built from the four members above it, and m refers to
// the finished machine.
struct Rig {
  VirtualClock clock;
  ScriptedPlayer player;
  FileConsole console{nullptr};
  Trace trace{nullptr, &clock};
  // The machine is large (the picture store); keep it off the stack.
  std::unique_ptr<Machine> machine = std::make_unique<Machine>(clock, player, console, trace);
  Machine& m = *machine;

  explicit Rig(bool sound) {
    clock.start();
    m.video.set_display_mode(mode::graphics_13h);
    // 4 is also what ScriptedPlayer::load returns. With 0 a scene runs silent, which in the tests
    // below means a single frame and no call to the player.
    m.music.sound_ok = sound ? 4 : 0;
  }
  FrameBuffer& fb() { return m.video.frame_buffer(); }
  std::uint8_t dac(std::size_t entry, std::size_t component) const { return m.video.dac()[3 * entry + component]; }
};

// The light and ripple kernels' tests run once on every path this
// processor runs, each checked against the same plain loop.
class LightKernelTest : public testing::TestWithParam<KernelPath> {};
class RippleKernelTest : public testing::TestWithParam<KernelPath> {};

// GoogleTest appends this to the test name, so the names must be unique and hold nothing but
// letters, digits and underscores.
std::string path_name(const testing::TestParamInfo<KernelPath>& info) { return kernel_path_name(info.param); }

// The two ends come from separate calls, so runnable_kernel_paths() must hand out the same
// sequence each time; two temporary containers would give iterators that don't belong together.
const auto every_path = testing::ValuesIn(runnable_kernel_paths().begin(), runnable_kernel_paths().end());
INSTANTIATE_TEST_SUITE_P(Paths, LightKernelTest, every_path, path_name);
INSTANTIATE_TEST_SUITE_P(Paths, RippleKernelTest, every_path, path_name);

void fill_random(std::span<std::uint8_t> bytes, unsigned seed) {
  // The standard fixes the output of std::mt19937 for a given seed, so a failure repeats with the
  // same bytes on another machine.
  std::mt19937 rng(seed);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() & 0xFFu);
}

// A logo of the name picture's values in blocks with hard edges, so that
// the differences take every sign and the wrap of 0 -> 168.
void draw_test_logo(PictureStore& store) {
  static constexpr std::uint8_t values[] = {0, 20, 32, 44, 56, 68, 80, 84, 96, 112, 128, 144, 160, 168};
  std::mt19937 rng(7);
  auto logo = store.slot(Slot::name);
  std::fill(logo.begin(), logo.end(), 0);
  for (std::size_t y = 62; y <= 121; ++y) {
    for (std::size_t x = 60; x <= 255; ++x) {
      // Blocks are 5 pixels wide and 7 high, and one in three along a row or column is filled. At
      // y = 63, x = 60 gives 12 + 9 = 21 and is drawn, while x = 65 gives 22 and stays 0. A value
      // is drawn per pixel, so neighbours inside a block differ too.
      if ((x / 5 + y / 7) % 3 == 0) logo[320 * y + x] = values[rng() % std::size(values)];
    }
  }
}

// ---------------------------------------------------------------- light

int ref_falloff(int a) {
  // The distance wraps at 256 before the test, so 200 is dark but 258 counts as 2 and gives 125.
  const int v = std::abs(a) % 256;
  return v < 128 ? 127 - v : 0;
}

void ref_render_light(FrameBuffer& fb, PictureStore& store, int lx, int ly) {
  auto gx = store.slot(Slot::date);
  auto gy = store.slot(Slot::zedoriay);
  for (int y = 1; y <= 180; ++y) {
    // Pixel (0, 1) is left out, as are row 0, the rows from 181 on and column 319; the scene tests
    // below expect those to stay black.
    for (int x = y == 1 ? 1 : 0; x <= 318; ++x) {
      const int p = 320 * y + x;
      // The light's x is compared with the column plus one, so the pool is centred one pixel to
      // the left of lx.
      const int dx = (x + 1) - lx;
      const int dy = y - ly;
      // Pixels outside the reach are skipped, not blackened. The limit applies to the plain
      // distance, before the gradient is taken off, so the pool is a square.
      if (dx < -130 || dx > 130 || dy < -130 || dy > 130) continue;
      // The gradients are signed bytes, so 0x80 adds 128 to the distance. Each falloff is at most
      // 127, so the sum stops at 254 and fits the pixel without wrapping.
      const int sum = ref_falloff(dx - static_cast<std::int8_t>(gx[static_cast<std::size_t>(p)])) +
                      ref_falloff(dy - static_cast<std::int8_t>(gy[static_cast<std::size_t>(p)]));
      fb[static_cast<std::uint16_t>(p)] = static_cast<std::uint8_t>(sum);
    }
  }
}

TEST(LightTest, falloff_wraps_on_the_low_byte_of_the_distance) {
  struct Case {
    std::int16_t a;
    std::uint8_t expected;
  };
  // Distances 127 to 255 are dark and brightness starts again at 256. Such values do occur: a
  // reach of 130 less a gradient of -128 makes 258.
  for (const Case c : {Case{0, 127}, Case{1, 126}, Case{-1, 126}, Case{127, 0}, Case{-127, 0}, Case{128, 0},
                       Case{-200, 0}, Case{255, 0}, Case{256, 127}, Case{257, 126}, Case{258, 125},
                       Case{-258, 125}}) {
    EXPECT_EQ(falloff(c.a), c.expected) << "a = " << c.a;
  }
}

TEST(LightTest, gradient_tables_hold_8_bit_wrapped_differences) {
  auto store = std::make_unique<PictureStore>();
  // Saved before build_gradient_tables() overwrites the start of the slot, to show afterwards that
  // the rest was left alone.
  const std::vector<std::uint8_t> date_tail(store->slot(Slot::date).begin() + 60290, store->slot(Slot::date).end());
  auto logo = store->slot(Slot::name);
  std::fill(logo.begin(), logo.end(), 0);
  // A step up from 0 to 168 to the right of pixel 1,000 + 321 and below
  // pixel 2,000 + 321; a step down from 168 to 0 around pixel 5,321.
  logo[1000 + 322] = 168;
  logo[2000 + 641] = 168;
  logo[5000 + 320] = 168;
  logo[5000 + 1] = 168;
  build_gradient_tables(*store);
  auto gx = store->slot(Slot::date);
  auto gy = store->slot(Slot::zedoriay);
  // Entry p describes pixel p + 321. Across, the expected values are logo[p + 322] - logo[p +
  // 320]; down, logo[p + 641] - logo[p + 1]. A step up of 168 doesn't fit a signed byte and reads
  // as 168 - 256 = -88; a step down of 168 reads as +88.
  EXPECT_EQ(static_cast<std::int8_t>(gx[1000]), -88);
  EXPECT_EQ(static_cast<std::int8_t>(gy[2000]), -88);
  EXPECT_EQ(static_cast<std::int8_t>(gx[5000]), 88);
  EXPECT_EQ(static_cast<std::int8_t>(gy[5000]), 88);
  EXPECT_EQ(gx[999], 0);
  EXPECT_EQ(gy[1999], 0);
  // The tables stop at slot byte 60,289; the picture's own bytes follow.
  EXPECT_TRUE(std::equal(date_tail.begin(), date_tail.end(), gx.begin() + 60290));
}

TEST_P(LightKernelTest, render_light_matches_the_plain_loop_and_leaves_unvisited_pixels) {
  Rig rig(false);
  PictureStore& store = rig.m.store;
  FrameBuffer expected;
  struct At {
    std::int16_t x, y;
  };
  // Gradients of a logo, then of every byte value; the light at path
  // corners, the screen centre, the far edges and beyond them, where only
  // a few columns of the pool reach the screen.
  for (const bool every_value : {false, true}) {
    draw_test_logo(store);
    build_gradient_tables(store);
    if (every_value) {
      // Random bytes reach gradients the logo can't produce. Just the 60,290 bytes of each table
      // are replaced, with different seeds so that mixing up the two tables would show.
      fill_random(store.slot(Slot::date).subspan(0, 60290), 1);
      fill_random(store.slot(Slot::zedoriay).subspan(0, 60290), 2);
    }
    // The far positions cut the pool down: x = 440 leaves columns 309 to 318, y = -129 leaves row
    // 1 alone, and x = -130 leaves nothing to draw, so the background must come through unchanged.
    for (const At at : {At{226, 100}, At{170, 101}, At{94, 34}, At{160, 100}, At{0, 0}, At{255, 255}, At{-20, 300},
                        At{319, 199}, At{130, -129}, At{400, 90}, At{440, 50}, At{-105, 60}, At{-130, 120}}) {
      // A random background, copied to both buffers, makes a pixel that one side writes and the
      // other skips stand out; on a cleared screen a wrongly written 0 would go unnoticed.
      fill_random(rig.fb().bytes, 3);
      expected = rig.fb();
      render_light(rig.m.video, store, at.x, at.y, GetParam());
      ref_render_light(expected, store, at.x, at.y);
      ASSERT_TRUE(expected.bytes == rig.fb().bytes) << "light at " << at.x << ", " << at.y;
    }
  }
}

TEST_P(LightKernelTest, steep_edge_at_the_reach_gives_a_bright_pixel) {
  auto store = std::make_unique<PictureStore>();
  VirtualClock clock;
  VideoDevice video(clock);
  auto gx = store->slot(Slot::date);
  auto gy = store->slot(Slot::zedoriay);
  const std::size_t p = 320 * 100 + 229;  // dx = 230 - 100 = 130
  gx[p] = 0x80;                           // -128: dx - gx = 258
  gy[p] = 0;
  gx[p + 1] = 0;  // dx = 131: outside the reach, never written
  // A marker value: if the kernel works in blocks and writes one pixel too far, 77 is lost.
  video.frame_buffer()[static_cast<std::uint16_t>(p + 1)] = 77;
  render_light(video, *store, 100, 100, GetParam());
  // Across, 258 wraps to 2 and gives 127 - 2 = 125. Down, the pixel lies in the light's own row
  // with gradient 0 and gives the full 127, so the sum is 252.
  EXPECT_EQ(video.frame_buffer()[static_cast<std::uint16_t>(p)], 125 + 127);
  EXPECT_EQ(video.frame_buffer()[static_cast<std::uint16_t>(p + 1)], 77);
}

TEST(LightTest, path_runs_through_146_positions_and_jumps_back_after_145) {
  auto store = std::make_unique<PictureStore>();
  const std::uint8_t x0[] = {226, 226, 225, 224, 223};
  const std::uint8_t y0[] = {100, 103, 106, 109, 111};
  std::uint8_t index = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    // The call returns the position at index and then moves index on, so the first call yields
    // entry 0. At index 145 it still returns that last entry and leaves 0 behind.
    const LightPosition at = next_light_position(*store, index);
    EXPECT_EQ(at.x, x0[i]);
    EXPECT_EQ(at.y, y0[i]);
  }
  index = 145;
  const LightPosition last = next_light_position(*store, index);
  EXPECT_EQ(last.x, 170);
  EXPECT_EQ(last.y, 101);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(next_path_index(0), 1);
  EXPECT_EQ(next_path_index(144), 145);
  EXPECT_EQ(next_path_index(145), 0);
}

// The frame that render_light draws at (lx, ly) on a cleared screen.
FrameBuffer lit_frame(PictureStore& store, int lx, int ly) {
  FrameBuffer fb;
  // Drawn with the plain loop, so that the scene tests don't check render_light() against itself.
  // The store must already hold the gradient tables, since this reads them and doesn't build them.
  ref_render_light(fb, store, lx, ly);
  return fb;
}

bool light_palette_is_set(const Rig& rig) {
  for (std::size_t i = 0; i < 256; ++i) {
    // Red and blue share a ramp over the upper half: entry 128 gives 64 & 63 = 0, entry 200 gives
    // 36 and entry 255 gives 63. Light sums below 128 therefore show as black.
    const std::uint8_t v = i < 128 ? 0 : static_cast<std::uint8_t>((i >> 1) & 0x3F);
    if (rig.dac(i, 0) != v || rig.dac(i, 1) != 0 || rig.dac(i, 2) != v) return false;
  }
  return true;
}

TEST(LightSceneTest, silent_run_renders_one_frame_from_the_first_path_entry) {
  Rig rig(false);
  draw_test_logo(rig.m.store);
  // Leftovers for the scene to clear: the expected frame starts from an empty screen, so any
  // visible byte of this noise that survives fails the comparison.
  fill_random(rig.fb().bytes, 5);
  // The copy is taken before the scene runs, because building the tables overwrites the date and
  // zedoriay slots. The expected frame then depends on the logo alone.
  PictureStore logo_copy_holder = rig.m.store;
  build_gradient_tables(logo_copy_holder);
  const FrameBuffer expected = lit_frame(logo_copy_holder, 226, 100);

  light_scene(rig.m);
  EXPECT_EQ(rig.clock.retrace(), 1u);
  EXPECT_EQ(rig.m.path_index, 1);
  EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.begin() + FrameBuffer::visible, rig.fb().bytes.begin()));
  EXPECT_TRUE(light_palette_is_set(rig));
  EXPECT_EQ(rig.player.calls, 0u);
}

TEST(LightSceneTest, ends_only_on_order_5_then_fades_and_leaves_the_centred_frame) {
  Rig rig(true);
  draw_test_logo(rig.m.store);
  // A later order does not end the scene; only 5 itself does.
  rig.player.orders = {3, 4, 6, 7, 5};
  light_scene(rig.m);
  EXPECT_EQ(rig.player.calls, 5u);
  EXPECT_EQ(rig.m.path_index, 5);
  // One retrace for each of the five frames, then 75 for the fade to black.
  EXPECT_EQ(rig.clock.retrace(), 5u + 75u);
  // The scene has left its gradient tables in the store, so they can be used here directly. The
  // final frame has the light at the screen centre, not at a path position.
  const FrameBuffer expected = lit_frame(rig.m.store, 160, 100);
  EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.begin() + FrameBuffer::visible, rig.fb().bytes.begin()));
  const auto& dac = rig.m.video.dac();
  EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](std::uint8_t v) { return v == 0; }));
  // Row 0, rows 181..199, column 319 and column 0 of row 1 are black.
  for (std::size_t x = 0; x < 320; ++x) EXPECT_EQ(rig.fb().bytes[x], 0);
  for (std::size_t p = 181 * 320; p < FrameBuffer::visible; ++p) ASSERT_EQ(rig.fb().bytes[p], 0);
  for (std::size_t y = 0; y < 200; ++y) ASSERT_EQ(rig.fb().bytes[320 * y + 319], 0);
  EXPECT_EQ(rig.fb().bytes[320], 0);
}

TEST(LightSceneTest, gives_up_when_the_song_never_reaches_order_5) {
  Rig rig(true);
  rig.player.orders = {6};
  // The first position call brings the count of song ends to 1 and the second to 2. This is the
  // way out for a song that has gone past order 5 or never plays it.
  rig.player.ends_per_call = 1;
  light_scene(rig.m);
  // The second frame sees the song's second end and the scene moves on.
  EXPECT_EQ(rig.m.path_index, 2);
  EXPECT_EQ(rig.clock.retrace(), 2u + 75u);
}

// ---------------------------------------------------------------- candles

// Rows 0..33 hold the cake's colours (2..39): cold cells for the flame.
void fill_cold_picture(FrameBuffer& fb) {
  std::mt19937 rng(11);
  // 2 + rng() % 38 gives 2 to 39, all below 63, the value from which a cell counts as hot. The
  // whole buffer is filled, not just the rows near the flames.
  for (auto& b : fb.bytes) b = static_cast<std::uint8_t>(2 + rng() % 38);
}

// One frame of both flames. The seeds go in first because the step reads them as the lower
// neighbours of the row above each tip.
void burn(FrameBuffer& fb, const FlameSeeds& seeds) {
  seed_flame(fb, left_tip, seeds);
  seed_flame(fb, right_tip, seeds);
  flame_step(fb, 0, flame_rows);
}

// Frames until a frame changes nothing.
int frames_until_steady(FrameBuffer& fb, const FlameSeeds& seeds) {
  for (int frame = 1; frame < 100; ++frame) {
    const FrameBuffer before = fb;
    burn(fb, seeds);
    // The frame that changes nothing is not counted: if frames 1 to 5 change pixels and frame 6
    // doesn't, the result is 5. A flame still moving after 99 frames gives -1.
    if (before.bytes == fb.bytes) return frame - 1;
  }
  return -1;
}

std::uint8_t px(const FrameBuffer& fb, std::size_t x, std::size_t y) { return fb.bytes[320 * y + x]; }

TEST(CandleTest, flame_palette_ramps_and_leaves_the_cake_colours) {
  Rig rig(false);
  // A known colour in each entry makes the untouched ones recognisable; 0 to 62 and 249 to 255
  // must still read 1, 2, 3 afterwards.
  for (unsigned i = 0; i < 256; ++i) set_dac_entry(rig.m.video, static_cast<std::uint8_t>(i), 1, 2, 3);
  set_flame_palette(rig.m.video);
  for (unsigned i = 0; i < 256; ++i) {
    std::array<unsigned, 3> want{1, 2, 3};
    // Red climbs from 0 at entry 63 to 63 at entry 126, and the minimum holds it there for entry
    // 127, where i - 63 would be 64 and wrap in the DAC.
    if (i >= 63 && i <= 127) want = {std::min(i - 63, 63u), 0, 20};
    if (i >= 128 && i <= 248) want = {63, (i - 127) >> 1, (i - 127) >> 3};
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(rig.dac(i, c), want[c]) << "entry " << i << " component " << c;
  }
  EXPECT_EQ(rig.dac(200, 1), 36);
  EXPECT_EQ(rig.dac(248, 1), 60);
  EXPECT_EQ(rig.dac(248, 2), 15);
}

// The step works in place yet must equal a pass over a copy. That holds because a pixel reads only
// bytes 319 to 640 ahead of it, so an ascending pass has not yet rewritten them; a descending one
// would.
TEST(CandleTest, flame_step_matches_computing_from_a_copy) {
  struct Rows {
    std::uint16_t first, last;
  };
  // The scene's rows, a run through the whole screen and one whose
  // neighbours wrap past offset 65,535.
  for (const Rows r : {Rows{0, 32}, Rows{0, 199}, Rows{150, 205}}) {
    auto fb = std::make_unique<FrameBuffer>();
    std::mt19937 rng(r.last);
    // Mostly hot, so that both tests of a pixel go both ways.
    for (auto& b : fb->bytes) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 63 : 63 + rng() % 193);
    const FrameBuffer before = *fb;
    FrameBuffer expected = before;
    // p is 32 bits wide so that it can run past 65,535: row 205 ends at 65,600. The mask then
    // brings each access back to the start of the buffer.
    for (std::uint32_t p = 320u * r.first; p < 320u * r.last; ++p) {
      const auto at = [&](std::uint32_t d) { return before.bytes[(p + d) & 0xFFFFu]; };
      // A cold cell directly below leaves the pixel as it was, which keeps the flame from
      // spreading sideways over the cake.
      if (at(320) < 63) continue;
      const unsigned s = 0u + heat(at(319)) + heat(at(320)) + heat(at(321)) + heat(at(640));
      const unsigned v = s >> 2;
      // Sums too small to show are dropped and the old pixel stays. The smallest value written is
      // 5 + 59 = 64, so a written pixel is itself hot.
      if (v > 4) expected.bytes[p & 0xFFFFu] = static_cast<std::uint8_t>(v + 59);
    }
    flame_step(*fb, r.first, r.last);
    EXPECT_TRUE(expected.bytes == fb->bytes) << "rows " << r.first << ".." << r.last;
  }
}

TEST(CandleTest, low_seeds_stand_still_after_5_frames_in_their_shape) {
  auto fb = std::make_unique<FrameBuffer>();
  fill_cold_picture(*fb);
  const FrameBuffer picture = *fb;
  EXPECT_EQ(frames_until_steady(*fb, {0x60, 0x60, 0x60, 0x60}), 5);
  // From the bottom row upwards; the right flame stands one row lower. A seed of 0x60 has heat 96
  // - 63 = 33, so an edge pixel with two hot seeds below gets (66 >> 2) + 59 = 75, and an inner
  // one with three gets (99 >> 2) + 59 = 83.
  const std::uint8_t rows[][4] = {{75, 83, 83, 75}, {75, 80, 80, 75}, {69, 75, 75, 69}, {66, 70, 70, 66}};
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(px(*fb, 140 + c, 30 - k), rows[k][c]) << "left, row " << 30 - k;
      EXPECT_EQ(px(*fb, 179 + c, 31 - k), rows[k][c]) << "right, row " << 31 - k;
    }
  }
  // The tip narrows here. Column 140 has heats 3 and 7 below and 6 two rows down: 16 >> 2 = 4 is
  // not above 4, so the picture stays. Column 141 has 3 + 7 + 7 + 12 = 29, and 29 >> 2 = 7 gives
  // 66.
  EXPECT_EQ(px(*fb, 140, 26), px(picture, 140, 26));
  EXPECT_EQ(px(*fb, 141, 26), 66);
  EXPECT_EQ(px(*fb, 143, 26), px(picture, 143, 26));
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(px(*fb, 140 + c, 31), 0x60);
  // Nothing spreads sideways over a cold lower neighbour.
  for (std::size_t y = 0; y < 32; ++y) {
    EXPECT_EQ(px(*fb, 139, y), px(picture, 139, y));
    EXPECT_EQ(px(*fb, 144, y), px(picture, 144, y));
  }
}

TEST(CandleTest, hottest_seeds_stand_still_after_18_frames_up_to_row_13) {
  auto fb = std::make_unique<FrameBuffer>();
  fill_cold_picture(*fb);
  const FrameBuffer picture = *fb;
  EXPECT_EQ(frames_until_steady(*fb, {0xFF, 0xFF, 0xFF, 0xFF}), 18);
  // A seed of 0xFF has heat 192: two give (384 >> 2) + 59 = 155 at the edges, three give (576 >>
  // 2) + 59 = 203 inside.
  const std::uint8_t row30[] = {155, 203, 203, 155};
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(px(*fb, 140 + c, 30), row30[c]);
  EXPECT_GE(px(*fb, 141, 13), 63);
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(px(*fb, 140 + c, 12), px(picture, 140 + c, 12));
}

TEST(CandleTest, our_seeds_make_flames_of_flame_colours_only) {
  const FlameSeeds seeds = flame_seed();
  for (const std::uint8_t s : seeds) {
    // Both bits set means at least 0x60, well above the cold limit of 63. Together with the upper
    // bound this leaves 96 to 127 and 224 to 248.
    EXPECT_EQ(s & 0x60, 0x60);
    // 249..255 would show the cake's own colours at the tips.
    EXPECT_LE(s, 248);
  }
}

TEST(CandleSceneTest, one_frame_ends_the_scene_without_sound_with_esc_or_at_order_7) {
  struct Case {
    bool sound;
    std::uint8_t key;
    std::vector<std::uint8_t> orders;
    std::size_t frames;
  };
  const Case cases[] = {
      {false, 0, {0}, 1},           // silent
      {true, scan_escape, {3}, 1},  // Esc seen after the first frame
      {true, 0, {9}, 1},            // order already past 7
      {true, 0x81, {5, 6, 6, 7}, 4},  // a released Esc does not count
  };
  for (const Case& c : cases) {
    Rig rig(c.sound);
    fill_cold_picture(rig.fb());
    rig.m.keyboard.key_event(c.key);
    rig.player.orders = c.orders;
    candle_scene(rig.m);
    EXPECT_EQ(rig.clock.retrace(), c.frames);
    // Rows are computed from the top down, so row 29 is done before row 30 turns hot. A flame
    // therefore grows one row per frame, and the row above the first must still be cold.
    if (c.frames == 1) {
      // One frame: flames one row tall above each tip.
      EXPECT_GE(px(rig.fb(), 141, 30), 64);
      EXPECT_LT(px(rig.fb(), 141, 29), 63);
      EXPECT_GE(px(rig.fb(), 180, 31), 64);
      EXPECT_LT(px(rig.fb(), 180, 30), 63);
    }
  }
}

// ---------------------------------------------------------------- ripple

// The step as the rule reads: downwards through the slot windows.
void ref_ripple_step(FrameBuffer& fb, PictureStore& store, RippleFields& f) {
  const SlotWindow cur = store.window(f.current);
  const SlotWindow prev = store.window(f.previous);
  const SlotWindow src = store.window(Slot::name);
  const auto lead = [](Slot s) { return static_cast<unsigned>(PictureStore::window_lead[PictureStore::index(s)]); };
  const unsigned c = lead(f.current), p = lead(f.previous), r = lead(Slot::name);
  const auto w = [](unsigned o) { return static_cast<std::uint16_t>(o & 0xFFFFu); };
  // The direction matters while date is current. For i up to 306 the upper neighbour wraps to byte
  // i + 138 of the zedoriay slot, the very field being written. Going down, that byte already
  // holds its new height; going up, the old one would be read.
  for (unsigned i = 63680; i >= 1; --i) {
    const unsigned s = (0u + cur[w(c + i + 320)] + cur[w(c + i - 320)] + cur[w(c + i - 1)] + cur[w(c + i + 1)]) & 0xFFFFu;
    // Half the sum of the four neighbours less the height before last. Four neighbours of 255 over
    // a previous 0 give 510, the largest value; negative results become 0.
    int v = static_cast<int>(s >> 1) - prev[w(p + i)];
    if (v < 0) v = 0;
    prev[w(p + i)] = static_cast<std::uint8_t>(v & 0xFF);
    // The shift uses the whole v, not the byte just stored, so a pixel may be fetched from up to
    // 510 bytes further on.
    fb[w(i)] = src[w(r + i + static_cast<unsigned>(v))];
  }
  // The field just written becomes the current one and the older one is overwritten next, so no
  // heights are copied.
  std::swap(f.current, f.previous);
}

TEST_P(RippleKernelTest, ripple_step_matches_the_plain_downward_loop_over_both_roles) {
  // Calm water as the scene starts it (the gradient tables of our logo
  // under the lit frame), then strong heights everywhere, so that runs of
  // one shift, shifts beyond 255 and the wraps of row 0 all occur.
  for (const bool busy : {false, true}) {
    Rig rig(false);
    PictureStore& store = rig.m.store;
    prepare_name_picture(rig.m.video, store);
    build_gradient_tables(store);
    clear_screen(rig.m.video);
    render_light(rig.m.video, store, 160, 100);
    // The lit frame becomes the picture to be rippled. This has to follow build_gradient_tables(),
    // which still needs the logo in the name slot.
    std::memcpy(store.slot(Slot::name).data(), rig.fb().data(), FrameBuffer::visible);
    if (busy) {
      fill_random(store.slot(Slot::date).subspan(0, 64000), 21);
      fill_random(store.slot(Slot::zedoriay).subspan(0, 64000), 22);
      fill_random(store.slot(Slot::name).subspan(0, 64000), 23);
      fill_random(rig.fb().bytes, 24);
    }
    auto expected_store = std::make_unique<PictureStore>(store);
    auto expected_fb = std::make_unique<FrameBuffer>(rig.fb());
    RippleFields fields, expected_fields;
    std::uint8_t expected_index = 0;
    // Roles swap after each step, so six steps use each field as current three times and end with
    // date current again, as checked after the loop.
    for (int step = 0; step < 6; ++step) {
      ripple_step(rig.m.video, store, fields, GetParam());
      ref_ripple_step(*expected_fb, *expected_store, expected_fields);
      ASSERT_TRUE(std::equal(store.block().begin(), store.block().end(), expected_store->block().begin()))
          << "busy " << busy << ", step " << step;
      ASSERT_TRUE(expected_fb->bytes == rig.fb().bytes) << "busy " << busy << ", step " << step;
      ASSERT_EQ(fields.current, expected_fields.current);
      // Both stores get the same stamps through the same function, each with its own index, so a
      // mismatch can only come from the step itself.
      ripple_disturb(store, rig.m.path_index);
      ripple_disturb(*expected_store, expected_index);
    }
    EXPECT_EQ(fields.current, Slot::date);
  }
}

TEST_P(RippleKernelTest, a_height_above_255_stores_its_low_byte_and_shifts_by_the_whole) {
  Rig rig(false);
  PictureStore& store = rig.m.store;
  auto cur = store.slot(Slot::date);
  auto prev = store.slot(Slot::zedoriay);
  auto src = store.slot(Slot::name);
  const std::size_t i = 320 * 100 + 50;
  // The neighbours add up to 1,020, half of which is 510; less the previous 0 that is stored as
  // 510 - 256 = 254. The 0xCD at i + 254 is a decoy for a kernel that shifts by the stored byte.
  for (const std::size_t n : {i - 320, i + 320, i - 1, i + 1}) cur[n] = 255;
  prev[i] = 0;
  src[i + 510] = 0xAB;
  src[i + 254] = 0xCD;
  RippleFields fields;
  ripple_step(rig.m.video, store, fields, GetParam());
  EXPECT_EQ(prev[i], 254);
  EXPECT_EQ(rig.fb().bytes[i], 0xAB);
}

TEST(RippleTest, first_row_of_heights_wraps_through_the_windows) {
  // Date field as current: above row 0 lies the zedoriay slot, already
  // rewritten by this step, then path_y; zedoriay as current: the name slot.
  auto store = std::make_unique<PictureStore>();
  auto date = store->window(Slot::date);
  for (std::uint16_t o = 0; o < 13; ++o) EXPECT_EQ(date[o], store->path_y()[147 + o]);
  const std::uint8_t path_tail[] = {107, 110, 113, 116, 118, 121, 124, 126, 129, 132, 134, 137, 139};
  for (std::uint16_t o = 0; o < 13; ++o) EXPECT_EQ(date[o], path_tail[o]) << o;
  // The date slot starts at window offset 13 and is 65,078 bytes long, which puts the next slot at
  // 65,091. The zedoriay window has a lead of 3 instead, hence 65,075 and 65,081 below.
  EXPECT_EQ(&date[65091], &store->slot(Slot::zedoriay)[0]);
  EXPECT_EQ(&store->window(Slot::zedoriay)[0], &store->slot(Slot::date)[65075]);
  EXPECT_EQ(&store->window(Slot::zedoriay)[65081], &store->slot(Slot::name)[0]);
}

TEST(RippleTest, stamps_wrap_into_the_top_rows_and_the_next_slot) {
  auto store = std::make_unique<PictureStore>();
  const auto blank = [&] {
    std::fill(store->slot(Slot::date).begin(), store->slot(Slot::date).end(), 0);
    std::fill(store->slot(Slot::zedoriay).begin(), store->slot(Slot::zedoriay).end(), 0);
  };
  // Finds the stamp by value, so both slots must be blanked first; other bytes equal to
  // stamp_height would be listed as well.
  const auto written = [&](Slot s) {
    std::vector<std::size_t> at;
    auto bytes = store->slot(s);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == stamp_height) at.push_back(i);
    }
    return at;
  };
  using Bytes = std::vector<std::size_t>;
  blank();
  // The centre is 320 * 226 + 100 = 72,420, which wraps at 65,536 to 6,884. The centre itself is
  // not written, just the eight bytes around it.
  stamp_cross(*store, 100, 226);  // slot byte 6,884: row 21, column 164
  const std::size_t c = 6884;
  EXPECT_EQ(written(Slot::date), (Bytes{c - 319, c - 318, c - 2, c - 1, c + 1, c + 2, c + 319, c + 320}));
  EXPECT_TRUE(written(Slot::zedoriay).empty());
  blank();
  stamp_cross(*store, 130, 204);
  // The centre is 320 * 204 + 130 = 65,410, which is byte 332 of the zedoriay slot. The lower
  // pair, 319 and 320 further on, passes the end of the date window and comes back at date bytes
  // 193 and 194.
  EXPECT_EQ(written(Slot::zedoriay), (Bytes{13, 14, 330, 331, 333, 334}));
  EXPECT_EQ(written(Slot::date), (Bytes{193, 194}));
}

TEST(RippleTest, disturb_reads_on_past_the_path_tables_for_positions_127_to_144) {
  struct Case {
    std::uint8_t k;
  };
  for (const std::uint8_t k : {std::uint8_t{0}, std::uint8_t{80}, std::uint8_t{127}, std::uint8_t{140},
                               std::uint8_t{144}, std::uint8_t{145}}) {
    auto store = std::make_unique<PictureStore>();
    auto date = store->slot(Slot::date);
    fill_random(date.subspan(0, 64000), k);
    auto expected = std::make_unique<PictureStore>(*store);
    // An index of 160 or more runs from one table into what follows it: path_x into path_y, and
    // path_y into the date field.
    const auto px = [&](unsigned m) { return m < 160 ? expected->path_x()[m] : expected->path_y()[m - 160]; };
    const auto py = [&](unsigned m) { return m < 160 ? expected->path_y()[m] : expected->slot(Slot::date)[m - 160]; };
    const std::uint8_t next = next_path_index(k);
    // Flipping bit 5 gives a second point on the path: 1 becomes 33, but 128 becomes 160 and 145
    // becomes 177, both past the 160 entries of a table. Index 145 moves on to 0 and so stays
    // inside.
    const unsigned m = next ^ 32u;
    stamp_cross(*expected, px(k), py(k));
    stamp_cross(*expected, py(k), px(k));
    const std::uint8_t x4 = py(m), y4 = px(m);
    stamp_cross(*expected, x4, y4);
    // For large m, py(m) reads the date field, which stamp 4 may just have changed. Reading all
    // four coordinates before stamping could place the last cross elsewhere.
    const std::uint8_t x5 = px(m), y5 = py(m);  // after stamp 4, as the stamps run
    stamp_cross(*expected, x5, y5);
    std::uint8_t index = k;
    ripple_disturb(*store, index);
    EXPECT_EQ(index, next);
    EXPECT_TRUE(std::equal(store->block().begin(), store->block().end(), expected->block().begin())) << unsigned{k};
  }
}

bool ripple_palette_is_set(const Rig& rig) {
  for (std::size_t i = 0; i < 256; ++i) {
    // The same ramp as in the light scene, but on green and blue, with red at 0 throughout.
    const std::uint8_t v = i < 128 ? 0 : static_cast<std::uint8_t>((i >> 1) & 0x3F);
    if (rig.dac(i, 0) != 0 || rig.dac(i, 1) != v || rig.dac(i, 2) != v) return false;
  }
  return true;
}

TEST(RippleSceneTest, silent_run_takes_one_step_and_one_disturb) {
  Rig rig(false);
  rig.m.path_index = 40;
  auto expected = std::make_unique<PictureStore>(rig.m.store);
  auto expected_fb = std::make_unique<FrameBuffer>(rig.fb());
  RippleFields f;
  // The expected result is built in the scene's order: one step, then one disturb. Swapping them
  // would let the stamps take part in the first step.
  ref_ripple_step(*expected_fb, *expected, f);
  std::uint8_t index = 40;
  ripple_disturb(*expected, index);
  ripple_scene(rig.m);
  EXPECT_EQ(rig.clock.retrace(), 1u);
  EXPECT_EQ(rig.m.path_index, 41);
  EXPECT_TRUE(std::equal(rig.m.store.block().begin(), rig.m.store.block().end(), expected->block().begin()));
  EXPECT_TRUE(expected_fb->bytes == rig.fb().bytes);
  EXPECT_TRUE(ripple_palette_is_set(rig));
}

TEST(RippleSceneTest, held_esc_ends_after_one_step_before_any_stamp) {
  Rig rig(true);
  rig.m.keyboard.key_event(scan_escape);
  rig.m.path_index = 40;
  const std::vector<std::uint8_t> date(rig.m.store.slot(Slot::date).begin(), rig.m.store.slot(Slot::date).end());
  ripple_scene(rig.m);
  EXPECT_EQ(rig.clock.retrace(), 1u);
  // Esc is noticed between the step and the disturb: the path index hasn't moved and the player
  // was not asked for its position.
  EXPECT_EQ(rig.m.path_index, 40);
  EXPECT_EQ(rig.player.calls, 0u);
  // The first step writes only the zedoriay field; no stamp reached the date field.
  EXPECT_TRUE(std::equal(date.begin(), date.end(), rig.m.store.slot(Slot::date).begin()));
}

TEST(RippleSceneTest, ends_on_any_order_from_11_on) {
  Rig rig(true);
  // Order 11 itself is missing from the script, so a scene that waited for exactly 11 would run
  // on. The index reaches 3 because, unlike with Esc, the last frame still disturbs the water.
  rig.player.orders = {8, 10, 12};
  ripple_scene(rig.m);
  EXPECT_EQ(rig.player.calls, 3u);
  EXPECT_EQ(rig.clock.retrace(), 3u);
  EXPECT_EQ(rig.m.path_index, 3);
}

// ---------------------------------------------------------------- backdrop

TEST(BackdropTest, first_steps_give_the_known_values_and_noise) {
  auto fb = std::make_unique<FrameBuffer>();
  BackdropPass pass;
  const std::uint8_t values[] = {6, 6, 3, 5, 1, 253, 0, 253};
  const std::uint8_t noise[] = {0x56, 0x2D, 0x48, 0x0C, 0xC1, 0xF3, 0xCF, 0x62};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(pass.step(*fb), values[i]) << i;
    EXPECT_EQ(pass.noise, noise[i]) << i;
    // The pass starts at offset 61,336 and moves on by one byte per step, leaving each value it
    // returns in the buffer.
    EXPECT_EQ(fb->bytes[61336 + i], values[i]);
  }
}

TEST(BackdropTest, finished_backdrop_has_the_known_values_whatever_the_hidden_bytes) {
  std::array<std::size_t, 256> expected_counts{};
  const std::pair<std::uint8_t, std::size_t> counts[] = {{2, 2},      {3, 31},     {4, 292},    {5, 2629}, {6, 7208},
                                                         {7, 11730},  {8, 14172},  {9, 13366},  {10, 9405}, {11, 3782},
                                                         {12, 1280},  {13, 101},   {14, 2}};
  // The listed counts add up to 64,000, the visible bytes, so a value not listed must have a count
  // of 0. All values lie between 2 and 14, within the colour ramp of entries 1 to 16.
  for (const auto& [value, n] : counts) expected_counts[value] = n;
  const std::uint8_t row0[] = {6, 7, 8, 8, 8, 8, 8, 8, 8, 7, 7, 7, 7, 7, 6, 3};
  const std::uint8_t row199[] = {10, 11, 10, 9, 8, 8, 8, 8, 8, 9, 8, 9, 8, 8, 8, 9};
  std::vector<std::uint8_t> first_visible;
  for (const std::uint8_t hidden : {std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
    auto fb = std::make_unique<FrameBuffer>();
    std::fill(fb->bytes.begin() + FrameBuffer::visible, fb->bytes.end(), hidden);
    BackdropPass pass;
    pass.run(*fb);
    // The pass ends beyond the visible 64,000 bytes and so runs through hidden ones too. Filling
    // those with three different patterns shows that the picture doesn't depend on what they held.
    EXPECT_EQ(pass.pos, 65000);
    std::array<std::size_t, 256> seen{};
    for (std::size_t p = 0; p < FrameBuffer::visible; ++p) ++seen[fb->bytes[p]];
    EXPECT_EQ(seen, expected_counts);
    for (std::size_t x = 0; x < 16; ++x) {
      EXPECT_EQ(fb->bytes[x], row0[x]) << "row 0, column " << x;
      EXPECT_EQ(fb->bytes[199 * 320 + x], row199[x]) << "row 199, column " << x;
    }
    const std::vector<std::uint8_t> visible(fb->bytes.begin(), fb->bytes.begin() + FrameBuffer::visible);
    // The first round only sets the reference and compares it with itself; the two later rounds do
    // the real test.
    if (first_visible.empty()) first_visible = visible;
    EXPECT_EQ(visible, first_visible);
  }
}

TEST(BackdropTest, draw_sets_the_ramp_over_the_backdrop_colour_table) {
  Rig rig(false);
  draw_credits_backdrop(rig.m.video, rig.m.store);
  const Picture picture = rig.m.store.picture(Slot::backdrop);
  for (std::size_t i = 0; i < 256; ++i) {
    // The table holds four bytes per colour in the order blue, green, red, hence the falling
    // offsets. Dividing by 4 turns 8-bit levels into the DAC's 0 to 63.
    std::array<unsigned, 3> want{picture.bytes[56 + 4 * i] / 4u, picture.bytes[55 + 4 * i] / 4u,
                                 picture.bytes[54 + 4 * i] / 4u};
    // The ramp replaces entries 1 to 16 with twice as much red as green and blue, up to 32, 16,
    // 16. Entry 0 keeps its colour from the table.
    if (i >= 1 && i <= 16) want = {2 * static_cast<unsigned>(i), static_cast<unsigned>(i), static_cast<unsigned>(i)};
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(rig.dac(i, c), want[c]) << "entry " << i;
  }
  EXPECT_EQ(rig.fb().bytes[0], 6);
  // Drawing waits for no retrace, so it takes no time on the virtual clock.
  EXPECT_EQ(rig.clock.retrace(), 0u);
}

}  // namespace
}  // namespace zed
