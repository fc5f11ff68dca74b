// The glyph sheet and the two ways in which text glows in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "art/greeting_pictures.hpp"
#include "display/pictures.hpp"
#include "display/video_device.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "text/glyph_text.hpp"

namespace zed {
namespace {

std::span<const std::uint8_t> default_picture(PictureId id) { return default_pictures()[id]; }

// Keeps the screen as it stood at the start of every retrace.
struct FrameLog : RetraceListener {
  // Must be set before the log is handed to the clock: on_retrace reads through it without a
  // check.
  const FrameBuffer* fb = nullptr;
  std::vector<std::vector<std::uint8_t>> frames;
  // Each entry is a copy, so later drawing leaves it alone, and its index counts the retraces
  // since frames was last empty.
  void on_retrace(std::uint64_t) override { frames.emplace_back(fb->bytes.begin(), fb->bytes.begin() + FrameBuffer::visible); }
};

class TextTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  // Built on clock, so it has to be declared after it: members are constructed in the order they
  // are declared.
  VideoDevice video{clock};
  TextState text;
  PictureStore store;

  void SetUp() override {
    clock.start();
    video.set_display_mode(mode::graphics_13h);
  }
  // The sheet built the way the intro builds it, on the backdrop picture.
  void build_on_backdrop() {
    // The sheet comes first because building it clears the screen and blackens the palette, which
    // would wipe out a backdrop already shown.
    build_glyph_sheet(video, text);
    show_backdrop_picture(video, store);
  }
  std::uint8_t pixel(int x, int y) const { return video.frame_buffer()[static_cast<std::uint16_t>(320 * y + x)]; }
  // The picture's pixels start at byte 1078 with the bottom row first, so screen row 199 is read
  // at 1078 and row 0 at 1078 + 199 * 320 = 64758.
  std::uint8_t backdrop(int x, int y) { return store.slot(Slot::backdrop)[1078 + static_cast<std::size_t>((199 - y) * 320 + x)]; }
};

TEST_F(TextTest, glyph_sheet_is_the_font_top_row_first_on_a_black_palette_and_a_clear_screen) {
  // A colour other than black in entry 0 shows that the blackening starts at entry 1, which is
  // byte 3 of the DAC.
  set_dac_entry(video, 0, 5, 6, 7);
  // 64000 is 320 * 200, the first byte below the visible picture; the mark there must survive the
  // clearing.
  video.frame_buffer()[64000] = 3;
  const auto font = default_picture(PictureId::font);
  const std::vector<std::uint8_t> pristine(font.begin(), font.end());
  const std::uint64_t before = clock.retrace();
  build_glyph_sheet(video, text);
  EXPECT_EQ(clock.retrace(), before + 1);
  EXPECT_EQ(video.dac()[0], 5);
  EXPECT_EQ(video.dac()[1], 6);
  EXPECT_EQ(video.dac()[2], 7);
  for (std::size_t i = 3; i < 768; ++i) ASSERT_EQ(video.dac()[i], 0) << i;
  for (std::size_t i = 0; i < FrameBuffer::visible; ++i) ASSERT_EQ(video.frame_buffer().bytes[i], 0) << i;
  EXPECT_EQ(video.frame_buffer()[64000], 3);

  // The font is stored bottom row first, 264 bytes to a row: sheet row 0 comes from stored row 7,
  // at 1078 + 7 * 264 = 2926.
  for (std::size_t r = 0; r < 8; ++r)
    for (std::size_t j = 0; j < 264; ++j) ASSERT_EQ(text.sheet(r, j), pristine[1078 + (7 - r) * 264 + j]) << r << "," << j;
  const std::uint8_t a_top[8] = {0, 7, 15, 15, 15, 7, 0, 0};
  for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(text.sheet(0, j), a_top[j]);
  for (std::size_t r = 0; r < 8; ++r)
    for (std::size_t j = 208; j < 264; ++j) ASSERT_EQ(text.sheet(r, j), 0);
  // Only the sheet's 2,112 bytes replace the picture; the rest stays.
  EXPECT_TRUE(std::equal(pristine.begin() + 2112, pristine.end(), text.font_picture.begin() + 2112));
}

TEST_F(TextTest, line_glow_ends_in_edges_70_and_bodies_78_and_leaves_the_rest_of_the_backdrop) {
  build_on_backdrop();
  const char* line = "DE VOUS FAIRE SAVOIR QUE...";
  const std::uint64_t before = clock.retrace();
  glow_line(video, text, line, 55, 120);
  EXPECT_EQ(clock.retrace(), before + 40);
  // The base that the glow ends on is added to the sheet's values: edges 7 + 63 = 70, bodies 15 +
  // 63 = 78.
  EXPECT_EQ(text.glow_base, 63);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // These 24 cells (55 + 24 * 8 = 247) end with the E of QUE; the three full stops lie beyond
      // them and must leave the backdrop as it was.
      const bool in_cells = y >= 120 && y < 128 && x >= 55 && x < 247;
      std::uint8_t expected = backdrop(x, y);
      if (in_cells) {
        const int i = (x - 55) / 8;
        const char c = line[i];
        if (c >= 'A' && c <= 'Z') {
          // Letters lie 8 columns apart in the sheet. At x = 64, i is 1, the letter is E and the
          // column is 8 * 4 + 1 = 33.
          const std::uint8_t v = text.sheet(static_cast<std::size_t>(y - 120), static_cast<std::size_t>(8 * (c - 'A') + (x - 55) % 8));
          if (v != 0) expected = static_cast<std::uint8_t>(v == 7 ? 70 : 78);
        }
      }
      ASSERT_EQ(pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(TextTest, glows_take_their_retraces_whatever_is_drawn) {
  build_on_backdrop();
  struct Case {
    const char* text;
    bool letters;  // letter glow, else line glow
    std::uint64_t retraces;
  };
  // A line glow takes 40 retraces even for an empty text. A letter glow takes 8 for each capital
  // and none for other bytes, so "AB C" takes 24.
  const Case cases[] = {
      {"", false, 40}, {"... 28 !", false, 40}, {"A", false, 40}, {"JOYEUX ANNIVERSAIRE", false, 40},
      {"", true, 0},   {"... 28 !", true, 0},   {"A", true, 8},   {"AB C", true, 24},
      {"        X", true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh backdrop for each case, since a letter drawn over its own finished copy could leave
    // the screen unchanged and upset the comparison below.
    show_backdrop_picture(video, store);
    const FrameBuffer screen = video.frame_buffer();
    const std::uint64_t before = clock.retrace();
    if (c.letters) glow_letters(video, text, c.text, 16, 40);
    else glow_line(video, text, c.text, 16, 40);
    EXPECT_EQ(clock.retrace() - before, c.retraces);
    const bool has_capital = std::any_of(c.text, c.text + std::strlen(c.text), [](char b) { return b >= 'A' && b <= 'Z'; });
    EXPECT_EQ(video.frame_buffer().bytes != screen.bytes, has_capital);
  }
}

TEST_F(TextTest, only_capitals_are_drawn_and_every_byte_moves_the_pen_by_8) {
  build_on_backdrop();
  // draw_text adds this base to the sheet's non-zero values; no glow has run here to set it.
  text.glow_base = 63;
  // A blank, a lower-case letter, a digit, a byte of 0x80 and more, a
  // full stop, then 'A' in the sixth cell.
  draw_text(video, text, " a9\xC3.A", 100, 50);
  for (int y = 50; y < 58; ++y) {
    for (int x = 100; x < 148; ++x) {
      const std::uint8_t v = x >= 140 ? text.sheet(static_cast<std::size_t>(y - 50), static_cast<std::size_t>(x - 140)) : 0;
      ASSERT_EQ(pixel(x, y), v == 0 ? backdrop(x, y) : v + 63) << x << "," << y;
    }
  }
  // Eight leading blanks put the first letter 64 columns further right.
  show_backdrop_picture(video, store);
  glow_letters(video, text, "        Z", 16, 40);
  EXPECT_EQ(pixel(16 + 64 + 1, 40), 78);
  for (int x = 16; x < 16 + 64; ++x) EXPECT_EQ(pixel(x, 40), backdrop(x, 40)) << x;
}

TEST_F(TextTest, letter_glow_finishes_each_letter_before_the_next_while_a_line_glows_together) {
  build_on_backdrop();
  FrameLog log;
  log.fb = &video.frame_buffer();
  // Attached after the backdrop is up, so that the log holds the glow's own retraces and nothing
  // earlier.
  clock.set_listener(&log);
  // Row 0 of 'A' has its first body pixel in cell column 2.
  const int first = 8 + 2, second = 16 + 2, y = 40;
  glow_letters(video, text, "AA", 8, y);
  ASSERT_EQ(log.frames.size(), 16u);
  auto at = [&](std::size_t f, int x) { return log.frames[f][static_cast<std::size_t>(320 * y + x)]; };
  // A body pixel is 15 plus the glow base, which climbs from 60 to 65 and falls back to 63: 75 up
  // to 80, then 79 and 78.
  const std::uint8_t bodies[8] = {75, 76, 77, 78, 79, 80, 79, 78};
  for (std::size_t f = 0; f < 8; ++f) {
    EXPECT_EQ(at(f, first), bodies[f]) << f;
    EXPECT_EQ(at(f, second), backdrop(second, y)) << f;
  }
  for (std::size_t f = 8; f < 16; ++f) {
    EXPECT_EQ(at(f, first), 78) << f;
    EXPECT_EQ(at(f, second), bodies[f - 8]) << f;
  }

  // Emptied so that frame 0 is the line glow's first retrace.
  log.frames.clear();
  glow_line(video, text, "AA", 8, y + 10);
  ASSERT_EQ(log.frames.size(), 40u);
  for (std::size_t f = 0; f < 40; ++f) {
    const std::size_t row = static_cast<std::size_t>(320 * (y + 10));
    // The line goes through the same eight steps but holds each for five retraces: frames 0 to 4
    // show 75, frames 35 to 39 show 78.
    EXPECT_EQ(log.frames[f][row + first], bodies[f / 5]) << f;
    EXPECT_EQ(log.frames[f][row + second], bodies[f / 5]) << f;
  }
  // The clock belongs to the fixture and outlives log, so it must not keep a pointer to it.
  clock.set_listener(nullptr);
}

}  // namespace
}  // namespace zed
