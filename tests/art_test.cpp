// The pictures drawn for any greeting's texts: whatever the texts, every
// fact of the pictures that the scenes rely on holds, the texts are drawn
// whole inside their boxes, and the light passes over every letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "art/greeting_pictures.hpp"
#include "display/pictures.hpp"
#include "display/video_device.hpp"
#include "effects/light.hpp"
#include "platform/headless/virtual_clock.hpp"

namespace zed {
namespace {

// A picture as a viewer reads it: pixel (x, y) from the top-left corner.
struct Bmp {
  const std::vector<std::uint8_t>& b;
  [[nodiscard]] int w() const { return b[18] | (b[19] << 8); }
  [[nodiscard]] int h() const { return b[22] | (b[23] << 8); }
  [[nodiscard]] std::uint8_t at(int x, int y) const { return b[1078 + static_cast<std::size_t>((h() - 1 - y) * w() + x)]; }
};

struct Box {
  int x0 = 320, x1 = -1, y0 = 200, y1 = -1;
  void add(int x, int y) { x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y); }
  [[nodiscard]] bool empty() const { return x1 < 0; }
};

struct Case {
  const char* what;
  PictureTexts texts;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"default", default_picture_texts()},
      {"one letter", {"a", "A", "1", {"A", "b"}}},
      {"one narrow letter", {"i", "I", ".", {"I", "i"}}},
      {"twelve letters", {"maximilienne", "ABCDEFGHIJKLMNOPQRSTUVWX", "YZ0123456789.,'!?-:/ABCD", {"ABCDEFGHIJKL", "mnopqrstuvwx"}}},
      {"logo alphabet", {"abcdefghijkl", "LE 3 MAI C'EST ...", "IT'S THE BIRTHDAY OF ...", {"YZabcdefghij", "klmnopqrstuv"}}},
      {"logo alphabet, rest", {"mnopqrstuvwx", "A", "B", {"wxyz", "Zz"}}},
      {"logo alphabet, end", {"yz-'", "A", "B", {"Happy", "Yz"}}},
      {"only wide", {"mmmwww", std::string(24, 'M'), std::string(24, 'W'), {"MMMMMMMMMMMM", "WWWWWWWWWWWW"}}},
      {"widest name", {"wwwwwwwwwwww", std::string(24, 'W'), std::string(24, 'M'), {"mmmmmmmmmmmm", "wwwwwwwwwwww"}}},
      {"widest m", {"mmmmmmmmmmmm", "MMMMMMMMMMMMMMMMMMMMMMM?", "0000000000000000000000000", {"WWWWWWWWWWWW", "mmmmmmmmmmmm"}}},
      {"only narrow", {"iiilll", "IIIIIIII", "1111111111", {"iiilll", "IIIlll"}}},
      {"spaces", {"anne marie", "A B C", "ON 12/31 AT 23:59 !", {"Anne Marie", "a b c d e f"}}},
      {"hyphens and apostrophes", {"o'neill-jo", "C'EST L'ETE - 10/07", "L'ANNIVERSAIRE D'ANNE", {"Jean-Luc", "O'Neill"}}},
      {"marks alone", {"-", "-", "'", {"-", "'"}}},
  };
  return table;
}

constexpr std::array<PictureId, 6> all_pictures = {PictureId::font,     PictureId::date,     PictureId::zedoriay,
                                                   PictureId::name,     PictureId::backdrop, PictureId::cake};

TEST(GreetingPictures, keep_the_layout_and_colour_tables_of_the_default_and_change_only_their_texts) {
  const PictureSet& original = default_pictures();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const PictureSet set = draw_pictures(c.texts);
    for (const PictureId id : all_pictures) {
      const auto& b = set[id];
      const auto& d = original[id];
      ASSERT_EQ(b.size(), d.size());
      // Header and colour table, byte for byte.
      EXPECT_TRUE(std::equal(b.begin(), b.begin() + 1078, d.begin())) << static_cast<int>(id);
    }
    // The letter sheet and the backdrop never change.
    EXPECT_EQ(set[PictureId::font], original[PictureId::font]);
    EXPECT_EQ(set[PictureId::backdrop], original[PictureId::backdrop]);
  }
}

TEST(GreetingPictures, announcements_are_the_background_and_their_one_colour_inside_the_text_box) {
  const Bmp backdrop{default_pictures()[PictureId::backdrop]};
  struct Announcement {
    PictureId id;
    std::uint8_t colour;
    std::string PictureTexts::*text;
  };
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const PictureSet set = draw_pictures(c.texts);
    for (const Announcement a : {Announcement{PictureId::date, 38, &PictureTexts::date_line},
                                 Announcement{PictureId::zedoriay, 45, &PictureTexts::announcement}}) {
      const Bmp pic{set[a.id]};
      Box text;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          if (pic.at(x, y) == a.colour) text.add(x, y);
          else ASSERT_EQ(pic.at(x, y), backdrop.at(x, y)) << x << "," << y;
        }
      }
      ASSERT_FALSE(text.empty());
      EXPECT_GE(text.x0, 8);
      EXPECT_LE(text.x1, 311);
      EXPECT_GE(text.y0, 60);
      EXPECT_LE(text.y1, 100);
      // A long line is condensed, never cut: its last letter still shows
      // near the end of the line's width.
      const std::string& line = c.texts.*a.text;
      if (line.size() >= 20) { EXPECT_GT(text.x1 - text.x0, 200) << line; }
    }
  }
}

// How many separate shapes (4-connected) the non-zero pixels make.
int shapes(const Bmp& pic, int x0, int x1, std::uint8_t (*kind)(std::uint8_t)) {
  std::vector<int> seen(320 * 200, 0);
  int count = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (kind(pic.at(x, y)) == 0 || seen[static_cast<std::size_t>(320 * y + x)]) continue;
      ++count;
      std::vector<std::pair<int, int>> todo = {{x, y}};
      seen[static_cast<std::size_t>(320 * y + x)] = 1;
      while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
          const int nx = px + dx, ny = py + dy;
          if (nx < x0 || nx > x1 || ny < 0 || ny >= 200) continue;
          auto& s = seen[static_cast<std::size_t>(320 * ny + nx)];
          if (s || kind(pic.at(nx, ny)) == 0) continue;
          s = 1;
          todo.emplace_back(nx, ny);
        }
      }
    }
  }
  return count;
}

// The shapes a logo of these letters has: i and j have their dots.
int expected_shapes(const std::string& name) {
  int n = 0;
  for (const char c : name) n += c == ' ' ? 0 : (c == 'i' || c == 'j') ? 2 : 1;
  return n;
}

TEST(GreetingPictures, the_logo_takes_only_its_thirteen_values_inside_its_box_with_every_letter_apart) {
  const std::set<int> values = {0, 20, 32, 44, 56, 68, 80, 84, 96, 112, 128, 144, 160, 168};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const PictureSet set = draw_pictures(c.texts);
    const Bmp logo{set[PictureId::name]};
    Box ink;
    std::set<int> used;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int p = logo.at(x, y);
        ASSERT_TRUE(values.count(p)) << p << " at " << x << "," << y;
        used.insert(p);
        if (p != 0) ink.add(x, y);
      }
    }
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.x0, 8);
    EXPECT_LE(ink.x1, 311);
    EXPECT_GE(ink.y0, 40);
    EXPECT_LE(ink.y1, 160);
    // Rim, bevel and faces all show: most of the values are there.
    EXPECT_GE(used.size(), 10u);
    // Condensed letters never run into each other.
    EXPECT_EQ(shapes(logo, 0, 319, [](std::uint8_t v) { return v; }), expected_shapes(c.texts.name)) << c.texts.name;
    // A long name fills the room it has rather than shrinking to a corner.
    if (c.texts.name.size() >= 10) { EXPECT_GT(ink.x1 - ink.x0, 220); }
  }
}

// The light, following its path, passes over the whole name: in the frames
// of the light scene every pixel of the letters is lit at least once where
// the letter is flat (its edges may stay dark, as the relief turns them
// away from the light).
TEST(GreetingPictures, the_light_passes_over_every_letter_of_the_logo) {
  VirtualClock clock;
  clock.start();
  VideoDevice video{clock};
  video.set_display_mode(mode::graphics_13h);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const PictureSet set = draw_pictures(c.texts);
    auto store = std::make_unique<PictureStore>(set);
    prepare_name_picture(video, *store);
    build_gradient_tables(*store);
    std::vector<std::uint8_t> brightest(FrameBuffer::visible, 0);
    for (std::size_t i = 0; i <= last_path_position; ++i) {
      clear_screen(video);
      render_light(video, *store, path_x_value(i), path_y_value(i));
      for (std::size_t p = 0; p < FrameBuffer::visible; ++p)
        brightest[p] = std::max(brightest[p], video.frame_buffer().bytes[p]);
    }
    const auto logo = store->slot(Slot::name);
    const auto at = [&](int x, int y) { return logo[static_cast<std::size_t>(320 * y + x)]; };
    int unlit_flat = 0;
    for (int y = 1; y < 199; ++y) {
      for (int x = 1; x < 319; ++x) {
        if (at(x, y) == 0) continue;
        // The relief of logo pixel (x, y) shows at (x - 1, y - 1).
        if (brightest[static_cast<std::size_t>(320 * (y - 1) + x - 1)] >= 128) continue;
        if (at(x - 1, y) == at(x + 1, y) && at(x, y - 1) == at(x, y + 1)) ++unlit_flat;
      }
    }
    EXPECT_EQ(unlit_flat, 0);
  }
}

TEST(GreetingPictures, cake_words_lie_on_the_side_of_the_cake_and_change_nothing_else) {
  const PictureSet plain = draw_pictures({"a", "A", "A", {" ", " "}});
  const Bmp blank{plain[PictureId::cake]};
  const std::set<int> side = {35, 36};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    for (std::size_t line = 0; line < 2; ++line) {
      PictureTexts t = c.texts;
      t.cake[1 - line] = " ";
      const PictureSet set = draw_pictures(t);
      const Bmp cake{set[PictureId::cake]};
      Box words;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          if (cake.at(x, y) != blank.at(x, y)) {
            ASSERT_EQ(cake.at(x, y), 39) << x << "," << y;
            ASSERT_TRUE(side.count(blank.at(x, y))) << "off the side at " << x << "," << y;
            words.add(x, y);
          }
        }
      }
      ASSERT_FALSE(words.empty()) << t.cake[line];
      // The upper line stays above the lower one's rows.
      if (line == 0) { EXPECT_LE(words.y1, 150); }
      if (line == 1) { EXPECT_GE(words.y0, 125); }
    }
  }
}

// The greeting refuses what a picture cannot draw; whatever still comes
// here draws without fault: other bytes leave gaps, long texts are cut at
// their limits, empty ones draw nothing.
TEST(GreetingPictures, any_bytes_draw_safely) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<PictureTexts> texts = {
      {"", "", "", {"", ""}},
      {every_byte, every_byte, every_byte, {every_byte, every_byte}},
      {std::string(1000, 'm'), std::string(1000, 'W'), std::string(1000, ','), {std::string(1000, 'M'), std::string(1000, 'w')}},
      {"   ", "   ", "   ", {"  ", "  "}},
      {std::string("a\0b", 3), "\xff\x80", "\t\n", {"\xc3\xa9", "Z\0", }},
  };
  for (const PictureTexts& t : texts) {
    const PictureSet set = draw_pictures(t);
    for (const PictureId id : all_pictures) EXPECT_EQ(set[id].size(), default_pictures()[id].size());
  }
  const PictureSet empty = draw_pictures(texts[0]);
  for (const PictureId id : {PictureId::date, PictureId::zedoriay})
    EXPECT_TRUE(std::equal(empty[id].begin() + 1078, empty[id].end(), default_pictures()[PictureId::backdrop].begin() + 1078));
  const Bmp logo{empty[PictureId::name]};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(logo.at(x, y), 0);
}

TEST(GreetingPictures, each_picture_draws_exactly_its_alphabet) {
  struct Alphabet {
    bool (*can_draw)(char);
    std::string letters;
  };
  std::string display = " .,'!?-:/", cake = " -'", logo = " -'";
  for (char c = 'A'; c <= 'Z'; ++c) display += c, cake += c;
  for (char c = '0'; c <= '9'; ++c) display += c;
  for (char c = 'a'; c <= 'z'; ++c) cake += c, logo += c;
  for (const Alphabet& a : {Alphabet{logo_can_draw, logo}, Alphabet{display_face_can_draw, display}, Alphabet{cake_can_draw, cake}}) {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      EXPECT_EQ(a.can_draw(c), a.letters.find(c) != std::string::npos) << b;
    }
  }
}

}  // namespace
}  // namespace zed
