// The text screen as it is drawn: the console font in code page 437 order,
// colours through the DAC, blink and cursor; the font converter; and the
// keyboard controller's port.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/keyboard.hpp"
#include "display/default_palettes.hpp"
#include "core/cp437.hpp"
#include "platform/headless/png_writer.hpp"
#include "text/console_font.hpp"
#include "text/text_renderer.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

using Glyph = std::array<std::uint8_t, 16>;

Glyph glyph_of(std::uint8_t byte) {
  Glyph g{};
  std::copy_n(console_font_glyphs[byte], 16, g.begin());
  return g;
}

int lit_pixels(const Glyph& g) {
  int n = 0;
  for (std::uint8_t row : g) n += __builtin_popcount(row);
  return n;
}

TEST(ConsoleFont, accented_letters_of_the_closing_message_have_glyphs_of_their_own) {
  struct Case {
    std::uint8_t accented, plain;
  };
  // 0x85 'à', 0x82 'é', 0x8A 'è', 0xA0 'á'.
  for (const Case c : {Case{0x85, 'a'}, Case{0x82, 'e'}, Case{0x8A, 'e'}, Case{0xA0, 'a'}}) {
    SCOPED_TRACE(c.accented);
    EXPECT_NE(glyph_of(c.accented), glyph_of(c.plain));
    EXPECT_GT(lit_pixels(glyph_of(c.accented)), lit_pixels(glyph_of(c.plain)));
  }
  EXPECT_NE(glyph_of(0x82), glyph_of(0x8A));  // the accents lean opposite ways
  EXPECT_NE(glyph_of(0x85), glyph_of(0xA0));
}

TEST(ConsoleFont, upper_half_follows_code_page_437) {
  // Box drawing, blocks and shades sit where code page 437 has them.
  const Glyph full = glyph_of(0xDB);
  EXPECT_TRUE(std::all_of(full.begin(), full.end(), [](std::uint8_t r) { return r == 0xFF; }));
  const Glyph upper = glyph_of(0xDF), lower = glyph_of(0xDC);
  for (std::size_t y = 0; y < 16; ++y) {
    EXPECT_EQ(upper[y], y < 8 ? 0xFF : 0x00) << y;
    EXPECT_EQ(lower[y], y < 8 ? 0x00 : 0xFF) << y;
    EXPECT_EQ(glyph_of(0xDD)[y], 0xF0) << y;
    EXPECT_EQ(glyph_of(0xDE)[y], 0x0F) << y;
  }
  const Glyph line = glyph_of(0xC4);  // '─': one or two full rows, nothing else
  EXPECT_TRUE(std::any_of(line.begin(), line.end(), [](std::uint8_t r) { return r == 0xFF; }));
  EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](std::uint8_t r) { return r == 0xFF || r == 0; }));
  const Glyph light = glyph_of(0xB0), dark = glyph_of(0xB2);
  EXPECT_LT(lit_pixels(light), lit_pixels(glyph_of(0xB1)));
  EXPECT_LT(lit_pixels(glyph_of(0xB1)), lit_pixels(dark));
  EXPECT_EQ(lit_pixels(glyph_of(' ')), 0);
  EXPECT_EQ(lit_pixels(glyph_of(0x00)), 0);
}

class TextRendererTest : public ::testing::Test {
 protected:
  TextRendererTest() {
    frame->mode = mode::text_03h;
    frame->dac = default_text_palette();
    frame->text.chars.fill(' ');
    frame->text.attrs.fill(0x07);
    frame->retrace = 8;  // the cursor is dark in this frame
  }

  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    const auto cell = static_cast<std::size_t>(row * TextScreen::columns + col);
    frame->text.chars[cell] = ch;
    frame->text.attrs[cell] = attr;
  }

  std::array<std::uint8_t, 3> pixel(const std::vector<std::uint8_t>& rgb, int x, int y) const {
    const auto p = (static_cast<std::size_t>(y) * text_pixels_wide + static_cast<std::size_t>(x)) * 3;
    return {rgb[p], rgb[p + 1], rgb[p + 2]};
  }

  std::array<std::uint8_t, 3> dac_colour(std::uint8_t entry) const {
    const auto level = [&](std::size_t k) { return test::dac_level_8bit[frame->dac[k] & 0x3Fu]; };
    return {level(entry * 3u), level(entry * 3u + 1), level(entry * 3u + 2)};
  }

  // Colour numbers of the 8 x 16 cell at (row, col).
  std::array<std::uint8_t, 128> cell_colours(int row, int col) const {
    std::vector<std::uint8_t> all(static_cast<std::size_t>(text_pixels_wide) * text_pixels_high);
    render_text_colours(*frame, all);
    std::array<std::uint8_t, 128> cell{};
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        cell[static_cast<std::size_t>(y * 8 + x)] =
            all[static_cast<std::size_t>((row * 16 + y) * text_pixels_wide + col * 8 + x)];
      }
    }
    return cell;
  }

  std::unique_ptr<Frame> frame = std::make_unique<Frame>();
};

TEST_F(TextRendererTest, cell_shows_its_glyph_in_foreground_and_background_colours) {
  put(2, 5, 0x82, 0x1E);  // 'é', yellow on blue
  const auto cell = cell_colours(2, 5);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool on = ((console_font_glyphs[0x82][y] << x) & 0x80) != 0;
      EXPECT_EQ(cell[static_cast<std::size_t>(y * 8 + x)], on ? 14 : 1) << x << "," << y;
    }
  }
}

TEST_F(TextRendererTest, colours_come_from_the_dac_entries_of_the_text_colours) {
  // Colour 6 is shown by entry 20 and colour 8 by entry 56, not by entries
  // 6 and 8: give those entries colours that no other entry has.
  frame->dac[20 * 3] = 1;
  frame->dac[20 * 3 + 1] = 2;
  frame->dac[20 * 3 + 2] = 3;
  frame->dac[56 * 3] = 60;
  frame->dac[56 * 3 + 1] = 0;
  frame->dac[56 * 3 + 2] = 33;
  put(0, 0, 0xDB, 0x06);  // full block in colour 6
  put(0, 1, ' ', 0x80 | 0x60);  // blank on background 6 (bit 7 is blink, not bright)
  put(0, 2, 0xDB, 0x08);
  const auto rgb = render_text_rgb(*frame);
  EXPECT_EQ(pixel(rgb, 3, 7), dac_colour(20));
  EXPECT_EQ(pixel(rgb, 11, 7), dac_colour(20));
  EXPECT_EQ(pixel(rgb, 19, 7), dac_colour(56));
  EXPECT_EQ(pixel(rgb, 639, 399), dac_colour(0));
  const Rgb six = text_colour_rgb(*frame, 6);
  EXPECT_EQ((std::array<std::uint8_t, 3>{six.r, six.g, six.b}), dac_colour(20));
}

TEST_F(TextRendererTest, a_black_dac_shows_a_black_screen) {
  for (int col = 0; col < TextScreen::columns; ++col) put(0, col, 0xDB, 0x7F);
  frame->text.cursor_row = 0;
  frame->retrace = 0;  // cursor lit
  frame->dac.fill(0);
  const auto rgb = render_text_rgb(*frame);
  EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(TextRendererTest, blinking_characters_and_the_cursor_follow_the_retrace) {
  put(1, 0, 0xDB, 0x80 | 0x20 | 0x0F);  // blinking white block on green
  frame->text.cursor_row = 3;
  frame->text.cursor_column = 4;
  struct Case {
    std::uint64_t retrace;
    bool block_lit, cursor_lit;
  };
  for (const Case c : {Case{0, true, true}, Case{8, true, false}, Case{16, false, true}, Case{24, false, false},
                       Case{32, true, true}}) {
    SCOPED_TRACE(c.retrace);
    frame->retrace = c.retrace;
    const auto block = cell_colours(1, 0);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [&](std::uint8_t v) { return v == (c.block_lit ? 15 : 2); }));
    const auto cursor = cell_colours(3, 4);
    for (int y = 0; y < 16; ++y) {
      const bool underline = c.cursor_lit && (y == 13 || y == 14);
      EXPECT_EQ(cursor[static_cast<std::size_t>(y * 8)], underline ? 7 : 0) << y;
    }
  }
}

// The converter, run on small fonts made here: PSF2 with UTF-8 table and
// PSF1 with UCS-2 table, glyphs stored in an order unlike code page 437.
class FontConverterTest : public ::testing::Test {
 protected:
  static std::string tool() { return std::string(ZED_BINARY_DIR) + "/tools/make_console_font"; }

  static void write_gzip(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(out);
  }

  // Glyph g (stored at position 255 - byte) holds the byte number in every row.
  static std::vector<std::uint8_t> glyphs() {
    std::vector<std::uint8_t> g(256 * 16);
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::fill_n(g.begin() + static_cast<std::ptrdiff_t>((255 - byte) * 16), 16, static_cast<std::uint8_t>(byte));
    }
    return g;
  }

  static std::string utf8_of(char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    return s;
  }

  static void le32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  // Runs the converter; returns its output's glyph rows for each byte.
  static std::vector<Glyph> convert(const std::string& font) {
    const std::string out = font + ".cpp";
    const std::string command = tool() + " " + font + " " + out + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Glyph> result;
    std::string s = text.str();
    for (std::size_t at = s.find("    {"); at != std::string::npos; at = s.find("    {", at + 1)) {
      Glyph g{};
      std::istringstream row(s.substr(at + 5, s.find('}', at) - at - 5));
      for (auto& v : g) {
        int n = 0;
        char comma = 0;
        row >> n >> comma;
        v = static_cast<std::uint8_t>(n);
      }
      result.push_back(g);
    }
    return result;
  }

  static void expect_code_page_order(const std::vector<Glyph>& font) {
    ASSERT_EQ(font.size(), 256u);
    for (unsigned byte = 0; byte < 256; ++byte) {
      // Byte 0 and the blank share U+0020; either glyph is right for it.
      if (byte == 0) continue;
      EXPECT_EQ(font[byte][0], byte) << byte;
    }
  }
};

TEST_F(FontConverterTest, psf2_glyphs_land_in_code_page_order_and_sequences_are_ignored) {
  std::vector<std::uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  for (std::uint32_t v : {0u, 32u, 1u, 256u, 16u, 16u, 8u}) le32(b, v);
  const auto g = glyphs();
  b.insert(b.end(), g.begin(), g.end());
  for (unsigned pos = 0; pos < 256; ++pos) {
    const std::string utf8 = utf8_of(cp437_glyph(static_cast<std::uint8_t>(255 - pos)));
    b.insert(b.end(), utf8.begin(), utf8.end());
    // A combining sequence that names 'e' must not take 'e' away from its glyph.
    if (pos == 10) {
      for (int x : {0xFE, 0x65, 0xCC, 0x81}) b.push_back(static_cast<std::uint8_t>(x));  // 0x65 'e'
    }
    b.push_back(0xFF);
  }
  const std::string path = ::testing::TempDir() + "font2.psf.gz";
  write_gzip(path, b);
  expect_code_page_order(convert(path));
}

TEST_F(FontConverterTest, psf1_glyphs_land_in_code_page_order) {
  std::vector<std::uint8_t> b = {0x36, 0x04, 0x02, 16};
  const auto g = glyphs();
  b.insert(b.end(), g.begin(), g.end());
  for (unsigned pos = 0; pos < 256; ++pos) {
    const auto cp = static_cast<std::uint16_t>(cp437_glyph(static_cast<std::uint8_t>(255 - pos)));
    b.push_back(static_cast<std::uint8_t>(cp));
    b.push_back(static_cast<std::uint8_t>(cp >> 8));
    b.push_back(0xFF);
    b.push_back(0xFF);
  }
  const std::string path = ::testing::TempDir() + "font1.psf.gz";
  write_gzip(path, b);
  expect_code_page_order(convert(path));
}

TEST_F(FontConverterTest, refuses_fonts_it_cannot_use) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> no_table = {0x36, 0x04, 0x00, 16};
  no_table.resize(4 + 256 * 16);
  std::vector<std::uint8_t> wrong_height = {0x36, 0x04, 0x02, 14};
  wrong_height.resize(4 + 256 * 14);
  const Case cases[] = {{"not_a_font", {'h', 'e', 'l', 'l', 'o'}},
                        {"no_table", no_table},
                        {"wrong_height", wrong_height},
                        {"cut_short", {0x36, 0x04, 0x02, 16, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + c.name + ".psf.gz";
    write_gzip(path, c.bytes);
    const std::string command = tool() + " " + path + " " + path + ".cpp 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
  }
}

// ---------------------------------------------------------------- keyboard

// A script of what happens to the controller: "eXX" a key event with code
// 0xXX, "r" a read of port 0x60 (its value is collected), "|" the start
// of a retrace.
std::vector<int> play_keyboard(const std::string& script) {
  KeyboardController k;
  std::vector<int> reads;
  std::istringstream in(script);
  std::string op;
  while (in >> op) {
    if (op == "r") {
      reads.push_back(k.read_data_port());
    } else if (op == "|") {
      k.retrace_began();
    } else {
      k.key_event(static_cast<std::uint8_t>(std::stoi(op.substr(1), nullptr, 16)));
    }
  }
  return reads;
}

TEST(KeyboardControllerTest, every_event_reaches_a_read_and_the_port_keeps_the_last) {
  const struct {
    const char* name;
    const char* script;
    std::vector<int> reads;
  } cases[] = {
      {"power_on", "r r", {0, 0}},
      {"tap_within_one_retrace", "| e01 e81 r | r | r", {0x01, 0x81, 0x81}},
      {"held_key_with_repeats", "| e01 r | e01 r | e01 e01 r | r", {0x01, 0x01, 0x01, 0x01}},
      {"four_events_read_once_per_retrace", "| e01 e81 e39 eb9 r | r | r | r | r", {0x01, 0x81, 0x39, 0xB9, 0xB9}},
      // A loop that reads right after the start of each retrace still sees
      // an event that was replaced in the retrace before.
      {"replaced_event_waits_one_whole_retrace", "| e01 e39 | r r", {0x01, 0x39}},
      // Nobody read the port while the first event was replaced: a loop
      // that starts reading later sees only the last.
      {"replaced_long_before_the_first_read", "| e01 | | e39 | | | r", {0x39}},
      {"each_waiting_event_gets_its_own_retrace", "| e01 e81 e39 | | r | | r", {0x81, 0x39}},
      // Twenty events and no read: the oldest waiting ones are dropped,
      // the last one always arrives.
      {"full_queue_drops_the_oldest",
       "e01 e02 e03 e04 e05 e06 e07 e08 e09 e0a e0b e0c e0d e0e e0f e10 e11 e12 e13 e14 r r r r r r r r r r r r r r r "
       "r r",
       {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(play_keyboard(c.script), c.reads);
  }
}

}  // namespace
}  // namespace zed
