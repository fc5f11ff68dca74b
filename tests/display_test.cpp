// The video device, its routines and the palette fade.
#include <gtest/gtest.h>

#include "display/dac_colour.hpp"
#include "display/default_palettes.hpp"
#include "display/fade.hpp"
#include "display/video_device.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

TEST(DacColourTest, every_level_gives_its_8_bit_value) {
  for (std::uint8_t v = 0; v < 64; ++v) {
    // The braces turn v into an int for the message; a std::uint8_t streamed as it is would print
    // as a character.
    EXPECT_EQ(level_to_8bit(v), test::dac_level_8bit[v]) << int{v};
    // The DAC keeps only the low six bits.
    EXPECT_EQ(level_to_8bit(static_cast<std::uint8_t>(v | 0xC0u)), test::dac_level_8bit[v]) << int{v};
  }
}

TEST(DacColourTest, a_palette_becomes_256_colours_entry_by_entry) {
  Palette dac{};
  // Stepping by 7 modulo 64 keeps the three components of an entry apart, so a swapped red and
  // blue would show. As 7 is odd, the 768 bytes run through all 64 levels.
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>((i * 7u) % 64u);
  const std::array<Rgb, 256> rgb = palette_rgb(dac);
  // Entries 0, 1 and 255 as literals: levels 0, 7, 14; 21, 28, 35; 43, 50, 57.
  EXPECT_EQ(rgb[0], (Rgb{0, 28, 57}));
  // The literals equal level * 255 / 63 rounded to the nearest: 28 gives 113.3 and so 113, 35
  // gives 141.7 and so 142.
  EXPECT_EQ(rgb[1], (Rgb{85, 113, 142}));
  EXPECT_EQ(rgb[255], (Rgb{174, 202, 231}));
  for (std::size_t e = 0; e < 256; ++e) {
    const Rgb want{test::dac_level_8bit[dac[3 * e]], test::dac_level_8bit[dac[3 * e + 1]],
                   test::dac_level_8bit[dac[3 * e + 2]]};
    ASSERT_EQ(rgb[e], want) << "entry " << e;
    ASSERT_EQ(xrgb(rgb[e]), std::uint32_t{want.r} << 16 | std::uint32_t{want.g} << 8 | want.b) << "entry " << e;
  }
}


class DisplayTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  // Must stay below clock: members are built in order of declaration, and this one is built from
  // the clock. GoogleTest makes a new fixture per test, so neither DAC contents nor retrace counts
  // carry over.
  VideoDevice video{clock};
};

TEST_F(DisplayTest, dac_keeps_the_low_six_bits_of_every_level) {
  struct Case {
    std::uint8_t written, kept;
  };
  // The two high bits are dropped, not clamped: 64 comes back as 0 and not 63, and 100 (0x64)
  // comes back as 0x24, which is 36.
  for (const Case c : {Case{64, 0}, Case{100, 36}, Case{127, 63}, Case{255, 63}, Case{63, 63}}) {
    set_dac_entry(video, 200, c.written, c.written, c.written);
    video.write_port(port::dac_read_index, 200);
    for (int component = 0; component < 3; ++component) EXPECT_EQ(video.read_port(port::dac_data), c.kept);
  }
}

TEST_F(DisplayTest, dac_indexes_advance_after_blue_and_wrap_at_255) {
  // Entry 255 occupies bytes 765 to 767. The index is written once; after the third data byte it
  // moves on by itself and wraps, so the values 4 to 6 land in entry 0.
  video.write_port(port::dac_write_index, 255);
  for (std::uint8_t v : std::initializer_list<std::uint8_t>{1, 2, 3, 4, 5, 6}) video.write_port(port::dac_data, v);
  EXPECT_EQ(video.dac()[765], 1);
  EXPECT_EQ(video.dac()[767], 3);
  EXPECT_EQ(video.dac()[0], 4);
  EXPECT_EQ(video.dac()[2], 6);
  video.write_port(port::dac_read_index, 255);
  for (std::uint8_t v : std::initializer_list<std::uint8_t>{1, 2, 3, 4, 5, 6}) EXPECT_EQ(video.read_port(port::dac_data), v);
}

TEST_F(DisplayTest, every_wait_retrace_takes_exactly_one_retrace) {
  clock.start();
  wait_retrace(video);
  EXPECT_EQ(clock.retrace(), 1u);
  wait_retraces(video, 75);
  EXPECT_EQ(clock.retrace(), 76u);
  // A look at the status register during the retrace sees bit 3 set; the
  // wait that follows still lasts until the next retrace.
  EXPECT_NE(video.read_port(port::input_status_1) & port::retrace_bit, 0);
  wait_retrace(video);
  EXPECT_EQ(clock.retrace(), 77u);
}

TEST_F(DisplayTest, mode_13h_zeroes_video_memory_and_loads_the_default_palette) {
  // Offset 65535 lies beyond the 64,000 bytes on screen, so this shows that the mode change clears
  // the hidden bytes too.
  video.frame_buffer()[65535] = 9;
  video.set_display_mode(mode::graphics_13h);
  EXPECT_EQ(video.frame_buffer()[65535], 0);
  EXPECT_EQ(video.dac(), default_graphics_palette());
  const Palette& p = default_graphics_palette();
  EXPECT_EQ(p[0] | p[1] | p[2], 0);                    // entry 0 black
  EXPECT_EQ(p[15 * 3], 63);                            // entry 15 white
  EXPECT_EQ(p[32 * 3 + 2], 63);                        // the hue circle starts at blue
  EXPECT_EQ(p[40 * 3], 63);                            // red at entry 40
  EXPECT_EQ(p[247 * 3 + 1], 12);  // the last hue entry, (11, 12, 16)
  EXPECT_EQ(p[248 * 3] | p[255 * 3 + 2], 0);           // the tail is black
}

TEST_F(DisplayTest, text_colours_come_from_dac_entries) {
  video.set_display_mode(mode::text_03h);
  const std::uint8_t grey = text_colour_entry(7);
  EXPECT_EQ(video.dac()[grey * 3u], 42);
  EXPECT_EQ(video.dac()[text_colour_entry(15) * 3u], 63);
  EXPECT_EQ(text_colour_entry(6), 20);  // brown
}

TEST_F(DisplayTest, blacken_dac_visits_entries_in_either_direction) {
  video.set_display_mode(mode::graphics_13h);
  // Counting down from 255 stops at 1, so entry 0 keeps the red 10 set below; the upward call
  // starts at 0 and clears it. Entry 15 was white after the mode change, so 0 there proves a
  // write.
  blacken_dac(video, 255, 1);
  EXPECT_EQ(video.dac()[15 * 3], 0);
  set_dac_entry(video, 0, 10, 20, 30);
  blacken_dac(video, 255, 1);
  EXPECT_EQ(video.dac()[0], 10);
  blacken_dac(video, 0, 255);
  EXPECT_EQ(video.dac()[0], 0);
}

TEST_F(DisplayTest, clear_screen_leaves_the_hidden_bytes) {
  video.frame_buffer().bytes.fill(7);
  clear_screen(video);
  EXPECT_EQ(video.frame_buffer()[63999], 0);
  EXPECT_EQ(video.frame_buffer()[64000], 7);
  EXPECT_EQ(video.frame_buffer()[65535], 7);
}

// The DAC after each step of a fade, for one component.
std::vector<int> fade_course(std::uint8_t from, std::uint8_t to, std::uint16_t n) {
  VirtualClock clock;
  std::vector<int> course;
  // A local struct can't use the local variables of its function, so the device and the result
  // vector are handed in as pointers before the clock starts.
  struct Recorder : RetraceListener {
    VideoDevice* video = nullptr;
    std::vector<int>* course = nullptr;
    void on_retrace(std::uint64_t k) override {
      // Retrace 1 comes before the first step is written. Retrace k sees the DAC as step k - 1
      // left it, so n steps need n + 1 retraces.
      if (k > 1) course->push_back(video->dac()[0]);
    }
  } recorder;
  VideoDevice video(clock);
  recorder.video = &video;
  recorder.course = &course;
  clock.set_listener(&recorder);
  clock.start();
  Palette source{}, target{};
  source[0] = from;
  target[0] = to;
  fade_palette(video, source, target, n);
  wait_retrace(video);  // lets the last step be seen
  return course;
}

// The change, not the level, is truncated, so a component lags towards its start. From 63 to 0,
// step 38 moves 63 * 38 / 75 = 31.92, cut to 31, which leaves 32; upwards the same step gives 31.
// The last step lands exactly on the target.
TEST(FadeTest, a_component_follows_the_truncated_straight_line) {
  const auto down = fade_course(63, 0, 75);
  ASSERT_EQ(down.size(), 75u);
  EXPECT_EQ(down[0], 63);   // step 1 changes no level
  EXPECT_EQ(down[1], 62);
  EXPECT_EQ(down[37], 32);  // step 38
  EXPECT_EQ(down[73], 1);   // step 74
  EXPECT_EQ(down[74], 0);
  const auto up = fade_course(0, 63, 75);
  EXPECT_EQ(std::vector<int>(up.begin(), up.begin() + 5), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(up[37], 31);
  EXPECT_EQ(up[74], 63);
  const auto one = fade_course(1, 0, 75);
  EXPECT_EQ(one[73], 1);
  EXPECT_EQ(one[74], 0);
  const auto level32 = fade_course(32, 0, 75);
  EXPECT_EQ(level32[1], 32);
  EXPECT_EQ(level32[2], 31);  // first change at step 3
  EXPECT_EQ(fade_course(40, 10, 1), (std::vector<int>{10}));
  EXPECT_EQ(fade_course(20, 20, 5), (std::vector<int>(5, 20)));
}

TEST(FadeTest, fade_to_black_captures_the_palette_and_takes_75_retraces) {
  VirtualClock clock;
  VideoDevice video(clock);
  FadeState fade;
  video.set_display_mode(mode::graphics_13h);
  // The fade works on the DAC alone, so this pixel must survive it.
  video.frame_buffer()[100] = 5;
  clock.start();
  fade_to_black(video, fade);
  EXPECT_EQ(clock.retrace(), 75u);
  EXPECT_EQ(fade.palette_capture, default_graphics_palette());
  EXPECT_EQ(video.dac(), Palette{});
  EXPECT_EQ(video.frame_buffer()[100], 5);
  fade_to_black(video, fade);  // already black: still 75 retraces
  EXPECT_EQ(clock.retrace(), 150u);
  EXPECT_EQ(video.dac(), Palette{});
}

}  // namespace
}  // namespace zed
