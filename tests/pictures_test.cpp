// The default greeting's pictures, the picture store and its slot windows,
// and the routines that load, copy and prepare pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <span>
#include <vector>

#include "art/greeting_pictures.hpp"
#include "display/pictures.hpp"
#include "display/video_device.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "zlib.h"

namespace zed {
namespace {

// Checks the built-in pictures at three levels: the drawn bytes, their placement in the store, and
// the routines that move them to the screen. The early tests read a picture through View, an
// independent decoder that knows only the BMP layout, so later tests can compare DAC and frame
// buffer contents with it. The store tests pin addresses, because slot windows start inside
// whatever lies in front of a slot. Tests built on PictureRoutines begin with a fresh clock and
// video device in mode 13h, and fill memory with marker values to expose stray writes.
std::span<const std::uint8_t> default_picture(PictureId id) { return default_pictures()[id]; }

// Reads four bytes, lowest first. The top byte is widened to unsigned before its shift, since a
// value of 128 or more shifted by 24 would not fit a signed int. The caller must leave four bytes
// from at onwards.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reads an embedded picture the way a viewer would: pixel (x, y) counted
// from the top-left corner, colours as the DAC receives them.
struct View {
  // Must stay declared ahead of w and h: members are initialised in declaration order, and both
  // sizes are read out of these bytes.
  std::span<const std::uint8_t> bytes;
  int w = 0, h = 0;
  explicit View(PictureId id) : bytes(default_picture(id)), w(static_cast<int>(u32(bytes, 18))), h(static_cast<int>(u32(bytes, 22))) {}
  // Pixels start at 1078, after 54 header bytes and 256 colour entries of 4 bytes. Rows are stored
  // bottom-up, so in a 320 x 200 picture the top-left pixel is at 1078 + 199 * 320 = 64758. No row
  // padding is added, which holds because the widths used, 264 and 320, are multiples of 4.
  // Neither coordinate is range-checked.
  [[nodiscard]] std::uint8_t at(int x, int y) const {
    return bytes[1078 + static_cast<std::size_t>((h - 1 - y) * w + x)];
  }
  // A colour entry is stored blue, green, red, reserved, so the bytes are taken in reverse to give
  // red first. The shift by 2 turns 8-bit levels into the DAC's 6-bit ones: 255 becomes 63.
  [[nodiscard]] std::array<int, 3> colour(int entry) const {
    const auto e = static_cast<std::size_t>(54 + 4 * entry);
    return {bytes[e + 2] >> 2, bytes[e + 1] >> 2, bytes[e] >> 2};
  }
};

// All four bounds are inclusive. A box whose x1 is below its x0 is empty, which the tests use both
// for a picture without a drawing and as the start value when growing a box around pixels.
struct Box {
  int x0, x1, y0, y1;
};

// The gradient's pixel at (x, y): its blue level, from the colour table.
int blue_level(const View& v, int x, int y) { return v.colour(v.at(x, y))[2]; }

// What the gradient tests expect of one picture. The name only labels failures. The font and the
// name logo have no row here, since they are not drawn on the blue gradient.
struct PictureFacts {
  PictureId id;
  const char* name;
  int width, height;
  bool gradient;
  std::set<int> extra_entries;  // entries used besides the gradient's 2..33
  Box box;                      // where everything but the background lies
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Backdrop's box of 0 to -1 contains no pixel, which makes the gradient test treat
// its whole area as background.
const std::vector<PictureFacts>& picture_facts() {
  static const std::vector<PictureFacts> facts = {
      {PictureId::date, "date", 320, 200, true, {38}, {26, 270, 68, 87}},
      {PictureId::zedoriay, "zedoriay", 320, 200, true, {45}, {21, 295, 72, 92}},
      {PictureId::backdrop, "backdrop", 320, 200, true, {}, {0, -1, 0, -1}},
      {PictureId::cake, "cake", 320, 200, true, {34, 35, 36, 37, 38, 39}, {99, 233, 32, 183}},
  };
  return facts;
}

// The six files as the build drew them before the pictures were drawn at
// run time: every golden trace rests on these bytes.
TEST(DefaultPictures, are_the_bytes_the_intro_always_had) {
  struct Case {
    PictureId id;
    std::size_t size;
    std::uint32_t crc;
  };
  // The sizes follow from the layout: the font has 1078 + 264 * 8 = 3190 bytes, the others 1078 +
  // 320 * 200 = 65078.
  for (const Case c : {Case{PictureId::font, 3190, 0xc00a387f}, Case{PictureId::date, 65078, 0x7c8b3b98},
                       Case{PictureId::zedoriay, 65078, 0xe6d508fa}, Case{PictureId::name, 65078, 0xe182a8c5},
                       Case{PictureId::backdrop, 65078, 0x9b28deb3}, Case{PictureId::cake, 65078, 0x25e83a6c}}) {
    const std::vector<std::uint8_t> bmp = draw_pictures(default_picture_texts())[c.id];
    // A wrong size ends the test here, before a checksum mismatch that would say less about the
    // cause.
    ASSERT_EQ(bmp.size(), c.size) << static_cast<int>(c.id);
    EXPECT_EQ(crc32(0, bmp.data(), static_cast<uInt>(bmp.size())), c.crc) << static_cast<int>(c.id);
  }
  // The loop above draws afresh for each case; this ties the shared set that the other tests read
  // to the same bytes.
  EXPECT_EQ(default_pictures().bmp, draw_pictures(default_picture_texts()).bmp);
}

TEST(DefaultPictures, every_picture_is_a_plain_8_bit_bmp_of_its_size) {
  struct Case {
    PictureId id;
    std::uint32_t w, h;
  };
  for (const Case c : {Case{PictureId::font, 264, 8}, Case{PictureId::date, 320, 200}, Case{PictureId::zedoriay, 320, 200},
                       Case{PictureId::name, 320, 200}, Case{PictureId::backdrop, 320, 200}, Case{PictureId::cake, 320, 200}}) {
    const auto b = default_picture(c.id);
    SCOPED_TRACE(static_cast<int>(c.id));
    // Fatal on purpose: the header reads below index the span directly and rely on this length.
    ASSERT_EQ(b.size(), 1078 + c.w * c.h);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // The size field counts the whole file. It can equal header plus width times height only
    // because these widths need no padding at the end of a row.
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u32(b, 10), 1078u);
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u32(b, 18), c.w);
    EXPECT_EQ(u32(b, 22), c.h);
    EXPECT_EQ(b[26] | (b[27] << 8), 1);
    EXPECT_EQ(b[28] | (b[29] << 8), 8);
    EXPECT_EQ(u32(b, 30), 0u);  // uncompressed
  }
  EXPECT_EQ(default_picture(PictureId::font).size(), 3190u);
  EXPECT_EQ(default_picture(PictureId::cake).size(), 65078u);
}

TEST(DefaultPictures, blue_background_has_the_listed_colours_and_runs_diagonally) {
  for (const PictureFacts& f : picture_facts()) {
    SCOPED_TRACE(f.name);
    const View v(f.id);
    EXPECT_EQ(v.colour(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(v.colour(1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(v.colour(2), (std::array<int, 3>{0, 0, 42}));
    // Blue levels rise with the entry number, except that entry 2 fills the gap between the two
    // runs: entries 3 to 12 give 32 to 41, entry 2 gives 42, and entries 13 to 33 give 43 to 63.
    // Comparing entry numbers would therefore misjudge brightness, which is why the checks below
    // go through blue_level.
    for (int i = 3; i <= 12; ++i) EXPECT_EQ(v.colour(i), (std::array<int, 3>{0, 0, 29 + i}));
    for (int i = 13; i <= 33; ++i) EXPECT_EQ(v.colour(i), (std::array<int, 3>{0, 0, 30 + i}));
    EXPECT_EQ(v.at(0, 0), 33);
    EXPECT_EQ(v.at(319, 199), 3);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Pixels inside the box are skipped even where they show the gradient, as the drawing may
        // cover them.
        const bool background = x < f.box.x0 || x > f.box.x1 || y < f.box.y0 || y > f.box.y1;
        if (!background) continue;
        const int p = v.at(x, y);
        ASSERT_TRUE(p >= 2 && p <= 33) << x << "," << y;
        // Within a level of 63 - 15.5 (x/320 + y/200).
        const int expected_x100 = 6300 - (1550 * x) / 320 - (1550 * y) / 200;
        // Worked in hundredths of a level to stay in integers. At (319, 199) the formula gives
        // 6300 - 1545 - 1542 = 3213, while entry 3 has level 32, or 3200: 13 apart, with 130
        // allowed.
        ASSERT_LE(std::abs(blue_level(v, x, y) * 100 - expected_x100), 130) << x << "," << y;
      }
    }
  }
  // Levels fall one step about every 20 columns and every 12.5 rows.
  const View v(PictureId::backdrop);
  int row_steps = 0, column_steps = 0;
  // Each comparison adds 0 or 1, so this counts level changes along the top row. A fall of 15.5
  // levels across the width allows about 15 of them.
  for (int x = 1; x < 320; ++x) row_steps += blue_level(v, x - 1, 0) != blue_level(v, x, 0);
  for (int y = 1; y < 200; ++y) column_steps += blue_level(v, 0, y - 1) != blue_level(v, 0, y);
  EXPECT_NEAR(row_steps, 15, 1);
  EXPECT_NEAR(column_steps, 15, 1);
}

TEST(DefaultPictures, pictures_use_only_their_entries_and_keep_their_drawing_in_its_box) {
  for (const PictureFacts& f : picture_facts()) {
    SCOPED_TRACE(f.name);
    const View v(f.id);
    std::set<int> used;
    // Starts inside out, beyond every possible pixel, so the first drawing pixel sets all four
    // sides.
    Box seen{320, -1, 200, -1};
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int p = v.at(x, y);
        used.insert(p);
        // Gradient entries may appear anywhere, even within the box, so only other entries count
        // as the drawing.
        if (p >= 2 && p <= 33) continue;
        EXPECT_TRUE(f.extra_entries.count(p)) << "entry " << p << " at " << x << "," << y;
        seen = {std::min(seen.x0, x), std::max(seen.x1, x), std::min(seen.y0, y), std::max(seen.y1, y)};
      }
    }
    for (int e : f.extra_entries) EXPECT_TRUE(used.count(e)) << "entry " << e << " unused";
    // With no drawing, seen is still inside out and the fill checks below would fail: -1 - 320 is
    // not greater than 0. Backdrop leaves here, after its entries have been checked.
    if (f.extra_entries.empty()) continue;
    EXPECT_GE(seen.x0, f.box.x0);
    EXPECT_LE(seen.x1, f.box.x1);
    EXPECT_GE(seen.y0, f.box.y0);
    EXPECT_LE(seen.y1, f.box.y1);
    // The drawing fills most of its box rather than a corner of it.
    EXPECT_GT(seen.x1 - seen.x0, (f.box.x1 - f.box.x0) * 8 / 10);
    // For the date picture the box height gives 19 * 8 / 10 = 15, so the drawing must span a
    // difference of at least 16 rows.
    EXPECT_GT(seen.y1 - seen.y0, (f.box.y1 - f.box.y0) * 8 / 10);
  }
}

TEST(DefaultPictures, listed_colours_are_exact) {
  struct Case {
    PictureId id;
    int entry;
    std::array<int, 3> rgb;
  };
  // Backdrop's entries 67 to 80 are checked although none of its own pixels uses them: the entry
  // test above allows that picture only 2 to 33. Dropping them as unused would change the palette
  // that is loaded with it.
  const Case cases[] = {
      {PictureId::date, 38, {63, 0, 17}},       {PictureId::zedoriay, 45, {0, 52, 12}},
      {PictureId::backdrop, 67, {0, 11, 26}},   {PictureId::backdrop, 68, {0, 18, 29}},
      {PictureId::backdrop, 69, {0, 23, 34}},   {PictureId::backdrop, 70, {0, 31, 37}},
      {PictureId::backdrop, 71, {0, 35, 46}},   {PictureId::backdrop, 72, {0, 40, 52}},
      {PictureId::backdrop, 75, {0, 23, 40}},   {PictureId::backdrop, 76, {0, 32, 49}},
      {PictureId::backdrop, 77, {0, 47, 52}},   {PictureId::backdrop, 78, {0, 57, 63}},
      {PictureId::backdrop, 79, {26, 63, 63}},  {PictureId::backdrop, 80, {63, 63, 63}},
      {PictureId::cake, 34, {61, 61, 63}},      {PictureId::cake, 35, {63, 49, 61}},
      {PictureId::cake, 36, {63, 43, 63}},      {PictureId::cake, 37, {63, 16, 63}},
      {PictureId::cake, 38, {63, 0, 17}},       {PictureId::cake, 39, {63, 0, 15}},
  };
  for (const Case& c : cases) EXPECT_EQ(View(c.id).colour(c.entry), c.rgb) << "entry " << c.entry;
  const View name(PictureId::name);
  // The name picture's table is a plain grey ramp, so its pixel values can be compared directly as
  // brightness in the logo test.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(name.colour(i), (std::array<int, 3>{i / 4, i / 4, i / 4}));
}

TEST(DefaultPictures, candle_tops_are_where_the_flames_are_seeded) {
  const View cake(PictureId::cake);
  struct Candle {
    int top, left, right;  // the top row's first and last column
  };
  // Entry 34 marks the candle. The first top row covers columns 139 to 145 and the row below it
  // 138 to 146, one wider on each side. Scanning two columns beyond either end catches a tip that
  // is too wide as well as one that is shifted.
  for (const Candle c : {Candle{32, 139, 145}, Candle{33, 178, 184}}) {
    for (int x = c.left - 2; x <= c.right + 2; ++x) {
      EXPECT_NE(cake.at(x, c.top - 1), 34) << x;
      EXPECT_EQ(cake.at(x, c.top) == 34, x >= c.left && x <= c.right) << x;
      EXPECT_EQ(cake.at(x, c.top + 1) == 34, x >= c.left - 1 && x <= c.right + 1) << x;
    }
  }
  // Rows 0..31 above the cake are background only: the flames grow there.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_LE(cake.at(x, y), 33);
}

TEST(DefaultPictures, name_logo_is_a_bevelled_grey_lit_from_the_upper_left) {
  const View v(PictureId::name);
  const std::set<int> values = {0, 20, 32, 44, 56, 68, 80, 84, 96, 112, 128, 144, 160, 168};
  Box seen{320, -1, 200, -1};
  std::set<int> used;
  // Two pixels in from an outline, the bevel faces away from the outline:
  // upper-left faces must be lit, lower-right ones shaded.
  long lit = 0, lit_n = 0, shaded = 0, shaded_n = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int p = v.at(x, y);
      ASSERT_TRUE(values.count(p)) << p << " at " << x << "," << y;
      used.insert(p);
      if (p == 0) continue;
      seen = {std::min(seen.x0, x), std::max(seen.x1, x), std::min(seen.y0, y), std::max(seen.y1, y)};
      // Keeps the neighbour reads below inside the picture: x - 2 and x + 2 must stay within 0 to
      // 319, and y - 1 and y + 1 within the rows.
      if (x < 2 || y < 2 || x > 317 || y > 197) continue;
      // Selects a pixel exactly two columns right of the black ground, with the column between
      // them and the pixels above and below all part of the logo. That leaves out corners and thin
      // strokes, where the facing of the bevel is unclear. The next line mirrors this for
      // right-hand edges.
      if (v.at(x - 2, y) == 0 && v.at(x - 1, y) != 0 && v.at(x, y - 1) != 0 && v.at(x, y + 1) != 0) lit += p, ++lit_n;
      if (v.at(x + 2, y) == 0 && v.at(x + 1, y) != 0 && v.at(x, y - 1) != 0 && v.at(x, y + 1) != 0) shaded += p, ++shaded_n;
    }
  }
  // Equality, not just inclusion: each listed grey has to occur somewhere, black included.
  EXPECT_EQ(used, values);
  EXPECT_GE(seen.x0, 60);
  EXPECT_LE(seen.x1, 255);
  EXPECT_GE(seen.y0, 62);
  EXPECT_LE(seen.y1, 121);
  EXPECT_GT(seen.x1 - seen.x0, 180);
  // These two checks also guard the divisions below against a zero count.
  ASSERT_GT(lit_n, 0);
  ASSERT_GT(shaded_n, 0);
  EXPECT_GT(lit / lit_n, shaded / shaded_n + 40);
  // The logo's top rows are black, so the stored rows behind the first
  // 64,000 bytes of a copied frame are all 0.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(v.at(x, y), 0);
}

TEST(DefaultPictures, font_cells_hold_the_capitals) {
  const View f(PictureId::font);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 264; ++x) {
      const int p = f.at(x, y);
      ASSERT_TRUE(p == 0 || p == 7 || p == 15) << x << "," << y;
      // 26 letters of 8 columns fill 208 of the 264 columns; the remaining seven cells are blank.
      if (x >= 208) { ASSERT_EQ(p, 0) << x; }
    }
  }
  const int a_top[8] = {0, 7, 15, 15, 15, 7, 0, 0};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(f.at(j, 0), a_top[j]);
  for (int k = 0; k < 26; ++k) {
    SCOPED_TRACE(static_cast<char>('A' + k));
    bool last_column_used = false;
    for (int y = 0; y < 8; ++y) {
      bool row_used = false, body = false;
      for (int j = 0; j < 8; ++j) {
        row_used = row_used || f.at(8 * k + j, y) != 0;
        body = body || f.at(8 * k + j, y) == 15;
      }
      EXPECT_TRUE(row_used && body) << "row " << y;
      last_column_used = last_column_used || f.at(8 * k + 7, y) != 0;
    }
    // Only Z reaches into the eighth column of its cell. The other letters leave it empty, which
    // keeps a gap to the next letter when cells are set side by side.
    EXPECT_EQ(last_column_used, k == 25);
    // A body pixel has an edge or another body pixel on either side: the
    // glow shows a halo, never a bare core against the background.
    for (int y = 0; y < 8; ++y)
      for (int j = 1; j < 7; ++j)
        if (f.at(8 * k + j, y) == 15) { EXPECT_TRUE(f.at(8 * k + j - 1, y) != 0 && f.at(8 * k + j + 1, y) != 0); }
  }
}

TEST(PictureStoreLayout, path_tables_lie_in_front_of_the_slots_and_windows_lead_them) {
  PictureStore store;
  const auto px = store.path_x();
  const auto py = store.path_y();
  EXPECT_EQ(std::vector<int>(px.begin(), px.begin() + 5), (std::vector<int>{226, 226, 225, 224, 223}));
  EXPECT_EQ(std::vector<int>(py.begin(), py.begin() + 5), (std::vector<int>{100, 103, 106, 109, 111}));
  // Entry 145 is the last one that the range checks below include. The ranges 94 to 226 and 34 to
  // 166 both reach 66 either way from (160, 100), the middle of the screen.
  EXPECT_EQ(px[145], 170);
  EXPECT_EQ(py[145], 101);
  EXPECT_EQ(*std::min_element(px.begin(), px.begin() + 146), 94);
  EXPECT_EQ(*std::max_element(px.begin(), px.begin() + 146), 226);
  EXPECT_EQ(*std::min_element(py.begin(), py.begin() + 146), 34);
  EXPECT_EQ(*std::max_element(py.begin(), py.begin() + 146), 166);
  // Each table takes 160 bytes, and the date slot follows directly. The check of the date window's
  // leading bytes depends on this order.
  EXPECT_EQ(px.data() + 160, py.data());
  EXPECT_EQ(py.data() + 160, store.slot(Slot::date).data());

  // The date window's first 13 bytes are path_y entries 147..159.
  const int lead[13] = {107, 110, 113, 116, 118, 121, 124, 126, 129, 132, 134, 137, 139};
  // This window begins 13 bytes before its slot, so its offset 0 is path_y entry 160 - 13 = 147.
  const SlotWindow date = store.window(Slot::date);
  for (std::uint16_t i = 0; i < 13; ++i) EXPECT_EQ(date[i], lead[i]) << i;

  struct Case {
    Slot slot;
    std::uint16_t lead;
  };
  const Slot order[] = {Slot::date, Slot::zedoriay, Slot::name, Slot::backdrop, Slot::cake};
  // The lead is the number of bytes between a window's start and its slot. A picture byte n is
  // thus found at window offset lead + n, and the largest sum, 15 + 65077 = 65092, still fits 16
  // bits.
  const Case cases[] = {{Slot::date, 13}, {Slot::zedoriay, 3}, {Slot::name, 9}, {Slot::backdrop, 15}, {Slot::cake, 5}};
  for (std::size_t k = 0; k < 5; ++k) {
    const Case c = cases[k];
    SCOPED_TRACE(k);
    const auto slot = store.slot(c.slot);
    EXPECT_EQ(slot.data(), store.slot(order[0]).data() + k * PictureStore::slot_size);
    const SlotWindow w = store.window(c.slot);
    EXPECT_EQ(&w[c.lead], slot.data());
    EXPECT_EQ(&w[static_cast<std::uint16_t>(c.lead + 65077)], slot.data() + 65077);
    // Apart from date, whose lead lies in path_y, a window begins in the last bytes of the slot
    // before it. Writing to low window offsets would therefore change the previous picture.
    if (k > 0) { EXPECT_EQ(&w[0], store.slot(order[k - 1]).data() + PictureStore::slot_size - c.lead); }
    // The window's last byte: 445, 455, 449 and 443 bytes into the next slot.
    if (k < 4) { EXPECT_EQ(&w[65535], store.slot(order[k + 1]).data() + (65536 - 65078 - c.lead) - 1); }
    // Every window offset is a byte of the one block.
    EXPECT_LE(&w[65535], store.block().data() + store.block().size() - 1);
  }
  const PictureId ids[] = {PictureId::date, PictureId::zedoriay, PictureId::name, PictureId::backdrop, PictureId::cake};
  for (std::size_t k = 0; k < 5; ++k) {
    const auto slot = store.slot(order[k]);
    const auto bytes = default_picture(ids[k]);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), slot.begin())) << k;
  }
}

// A small BMP-shaped picture for the routines: header fields, a colour
// table and bottom-up rows, built in the test.
std::vector<std::uint8_t> make_picture(std::uint16_t w, std::uint16_t h) {
  // Rows are packed without padding even for widths such as 6 or 7, unlike a standard BMP file, so
  // the routines under test must step by the width itself.
  std::vector<std::uint8_t> b(1078 + static_cast<std::size_t>(w) * h, 0);
  b[18] = static_cast<std::uint8_t>(w & 0xFF);
  b[19] = static_cast<std::uint8_t>(w >> 8);
  b[22] = static_cast<std::uint8_t>(h & 0xFF);
  b[23] = static_cast<std::uint8_t>(h >> 8);
  // Garbage in the high halves of the 32-bit fields is never read.
  b[20] = b[21] = b[24] = b[25] = 0xAA;
  // Pixel (x, y) from the top: value 1 + x + 16 y, so 0 never appears.
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) b[1078 + (h - 1 - y) * w + x] = static_cast<std::uint8_t>(1 + x + 16 * y);
  return b;
}

class PictureRoutines : public ::testing::Test {
 protected:
  VirtualClock clock;
  // Needs the clock at construction, so it has to be declared after it.
  VideoDevice video{clock};
  void SetUp() override {
    clock.start();
    video.set_display_mode(mode::graphics_13h);
  }
};

TEST_F(PictureRoutines, palette_load_drops_the_low_bits_and_takes_red_from_the_third_byte) {
  std::vector<std::uint8_t> pic = make_picture(4, 1);
  for (std::size_t i = 0; i < 256; ++i) {
    pic[54 + 4 * i] = 12;   // blue
    pic[55 + 4 * i] = 40;   // green
    pic[56 + 4 * i] = 200;  // red
    pic[57 + 4 * i] = 0xFF;  // reserved, skipped
  }
  struct Case {
    std::size_t entry;
    std::uint8_t level;
    std::uint8_t loaded;
  };
  // Overwrites only the red byte of four entries, after the fill. The low two bits are cut off,
  // not rounded: 3 loads as 0, 4 as 1, and both 252 and 255 as 63.
  for (const Case c : {Case{0, 255, 63}, Case{1, 252, 63}, Case{2, 3, 0}, Case{255, 4, 1}}) pic[56 + 4 * c.entry] = c.level;
  load_picture_palette(video, Picture{pic.data()});
  const Palette& dac = video.dac();
  for (const Case c : {Case{0, 255, 63}, Case{1, 252, 63}, Case{2, 3, 0}, Case{255, 4, 1}}) EXPECT_EQ(dac[3 * c.entry], c.loaded);
  // Entries 0 to 2 and 255 have special reds and are left out. The rest show the byte order:
  // stored 12, 40, 200 must load as red 50, green 10, blue 3.
  for (std::size_t i = 3; i < 255; ++i) {
    EXPECT_EQ(dac[3 * i], 50);
    EXPECT_EQ(dac[3 * i + 1], 10);
    EXPECT_EQ(dac[3 * i + 2], 3);
  }
}

TEST_F(PictureRoutines, blit_copies_every_byte_top_row_first_and_nothing_else) {
  FrameBuffer& fb = video.frame_buffer();
  struct Case {
    std::uint16_t w, h, x, y;
  };
  // Widths that end in single-byte moves, and destinations that wrap at 65,536.
  for (const Case c : {Case{8, 3, 5, 7}, Case{6, 2, 100, 50}, Case{7, 4, 318, 204}, Case{4, 2, 254, 204}}) {
    SCOPED_TRACE(c.w * 1000 + c.y);
    // The filler must differ from every pixel value, since the count below recognises written
    // bytes by it. The largest pixel here is 1 + 6 + 16 * 3 = 55, well under 0xEE.
    fb.bytes.fill(0xEE);
    std::vector<std::uint8_t> pic = make_picture(c.w, c.h);
    pic[1078] = 0;  // bottom-left pixel 0: copied like every other value
    blit_picture(video, c.x, c.y, Picture{pic.data()});
    std::size_t written = 0;
    for (std::uint16_t r = 0; r < c.h; ++r) {
      for (std::uint16_t j = 0; j < c.w; ++j) {
        // The cast wraps the offset as 16-bit addressing does. For the picture at (254, 204) the
        // first row goes to 65534, 65535, 0 and 1.
        const auto o = static_cast<std::uint16_t>((c.y + r) * 320 + c.x + j);
        const std::uint8_t expected = (r == c.h - 1 && j == 0) ? 0 : static_cast<std::uint8_t>(1 + j + 16 * r);
        EXPECT_EQ(fb[o], expected) << r << "," << j;
        ++written;
      }
    }
    // Matching pixels alone would not reveal extra writes. The counts agree only if nothing
    // outside the destination changed.
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(fb.bytes.begin(), fb.bytes.end(), [](std::uint8_t b) { return b != 0xEE; })),
              written);
  }
}

TEST_F(PictureRoutines, font_blit_leaves_the_columns_right_of_it) {
  FrameBuffer& fb = video.frame_buffer();
  fb.bytes.fill(0x55);
  const auto font = default_picture(PictureId::font);
  blit_picture(video, 0, 0, Picture{font.data()});
  const View v(PictureId::font);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 320; ++x) {
      const auto o = static_cast<std::uint16_t>(320 * y + x);
      if (x < 264) ASSERT_EQ(fb[o], v.at(x, y)) << x << "," << y;
      else ASSERT_EQ(fb[o], 0x55) << x << "," << y;
    }
  }
  // The first byte of the ninth row, to show that the copy stops after eight.
  EXPECT_EQ(fb[320 * 8], 0x55);
}

TEST_F(PictureRoutines, show_picture_loads_the_colours_then_the_pixels) {
  PictureStore store;
  FrameBuffer& fb = video.frame_buffer();
  // 64000 is the first byte behind the 320 x 200 visible ones and 65535 the last of the 64K range.
  // Both marks must survive the copy.
  fb[64000] = 0x42;
  fb[65535] = 0x43;
  show_cake_picture(video, store);
  const View v(PictureId::cake);
  for (int i = 0; i < 256; ++i) {
    const auto c = v.colour(i);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(video.dac()[static_cast<std::size_t>(3 * i + k)], c[static_cast<std::size_t>(k)]);
  }
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(fb[static_cast<std::uint16_t>(320 * y + x)], v.at(x, y));
  EXPECT_EQ(fb[64000], 0x42);
  EXPECT_EQ(fb[65535], 0x43);

  struct Case {
    void (*show)(VideoDevice&, PictureStore&);
    PictureId id;
  };
  for (const Case c : {Case{show_backdrop_picture, PictureId::backdrop}, Case{show_date_picture, PictureId::date},
                       Case{show_zedoriay_picture, PictureId::zedoriay}}) {
    c.show(video, store);
    const View w(c.id);
    // One pixel and one colour level are enough here, as the cake was compared in full. Column
    // 100, row 80 lies within the drawing boxes of both date and zedoriay.
    EXPECT_EQ(fb[320 * 80 + 100], w.at(100, 80));
    EXPECT_EQ(video.dac()[3 * 45 + 1], w.colour(45)[1]);
  }
}

TEST_F(PictureRoutines, prepare_name_picture_leaves_the_logo_top_row_first_in_its_slot) {
  PictureStore store;
  set_dac_entry(video, 0, 1, 2, 3);
  // Gives every entry a non-zero colour first, so that the zeros checked at the end can only come
  // from the call.
  for (int i = 1; i < 256; ++i) set_dac_entry(video, static_cast<std::uint8_t>(i), 20, 30, 40);
  video.frame_buffer()[64000] = 9;
  // Preparing the picture must not let a retrace pass.
  const std::uint64_t before = clock.retrace();
  prepare_name_picture(video, store);
  EXPECT_EQ(clock.retrace(), before);

  const View v(PictureId::name);
  const auto slot = store.slot(Slot::name);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(slot[static_cast<std::size_t>(320 * y + x)], v.at(x, y)) << x << "," << y;
  // In the picture file, offset 64000 is column 202 of row 3, and what follows is the rest of the
  // top rows. The logo test requires those rows to be black, so the tail of the slot is 0 too.
  for (std::size_t i = 64000; i < PictureStore::slot_size; ++i) ASSERT_EQ(slot[i], 0) << i;
  for (std::size_t i = 0; i < FrameBuffer::visible; ++i) ASSERT_EQ(video.frame_buffer().bytes[i], 0) << i;
  EXPECT_EQ(video.frame_buffer()[64000], 9);
  EXPECT_EQ(video.dac()[0], 1);
  EXPECT_EQ(video.dac()[2], 3);
  // Starts at 3 because entry 0 keeps its colour, as checked just above; the other 255 entries end
  // up black.
  for (std::size_t i = 3; i < 768; ++i) ASSERT_EQ(video.dac()[i], 0) << i;
  // The other slots are untouched.
  const auto date = default_picture(PictureId::date);
  EXPECT_TRUE(std::equal(date.begin(), date.end(), store.slot(Slot::date).begin()));
}

}  // namespace
}  // namespace zed
