// The greeting: the default is the original's texts and places, a file
// reads back to what was dumped, every fault is one located line, and the
// placeholders and the folding give what each place draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/greeting_pictures.hpp"
#include "greeting/drawable.hpp"
#include "greeting/dump_greeting.hpp"
#include "greeting/greeting.hpp"
#include "greeting/greeting_texts.hpp"
#include "greeting/letters.hpp"
#include "greeting/read_greeting.hpp"
#include "intro/texts.hpp"

namespace zed {
namespace {

// Reads a file that should be good. EXPECT_TRUE is used because gtest's ASSERT macros need a void
// function, so a refused file is reported here, with its message, and the caller goes on with an
// empty Greeting. A failed comparison further down may then be only the echo of this one.
Greeting read_ok(const std::string& toml, const GreetingOverrides& overrides = {}) {
  Result<Greeting> r = read_greeting(toml, "mine.toml", overrides);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? r.value() : Greeting{};
}

// The closing message as a std::string, so that == and find work on it. The bytes stay in code
// page 437: é is the single byte 0x82 here, not its two UTF-8 bytes, and expected texts must be
// written the same way.
std::string closing_text(const Greeting& g) {
  const std::vector<std::uint8_t> bytes = screen_texts(g).closing;
  return std::string(bytes.begin(), bytes.end());
}

// The original's fifteen lines, where it drew them, and its closing
// message in code page 437 (126 bytes).
TEST(GreetingTest, default_greeting_gives_the_original_texts_at_their_places) {
  // These places are not what centring would give: the first line has 33 letters, which would
  // centre at (320 - 264) / 2 = 28, but it stands at 30. The default greeting therefore has to
  // carry its own x for such lines.
  const struct {
    const char* text;
    std::uint16_t x, y;
  } opening[] = {{"CETTE CHOSE QUE CERTAINS APPELENT", 30, 40},
                 {"INTRO EST ABSOLUMENT SANS PRETENTION", 15, 50},
                 {"SON SEUL BUT EST", 70, 110},
                 {"DE VOUS FAIRE SAVOIR QUE...", 55, 120}},
    credits[] = {{"LAME CODE BY KIV", 50, 40},
                 {"POOR GFX BY KIV", 50, 50},
                 {"REMIX OF RAZ MUSIC FROM VIMA BY", 50, 60},
                 {"TREMBO AND KIV", 70, 70},
                 {"FINAL ANSI BY SPORVIK", 50, 80},
                 {"GREETS FLY TO", 70, 110},
                 {"FROST VALVES     FENDRO     GRUMPLIN", 10, 120},
                 {"OSWALT    KALUMI   BROSKE   VANTROP", 10, 130},
                 {"PELLO   SUMKA    DRAXELOR   ZORIMAN", 10, 140},
                 {"TWEEB GLIMMERS KROX  WUBDAL MERIQ", 10, 150},
                 {"        AND ALL OTHERS", 10, 160}};
  const ScreenTexts s = screen_texts(default_greeting());
  // The sizes are asserted, not just expected, because the loops below index both lists up to
  // these counts and would read past the end of a shorter one.
  ASSERT_EQ(s.opening.size(), 4u);
  ASSERT_EQ(s.credits.size(), 11u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.opening[i].text, opening[i].text);
    EXPECT_EQ(s.opening[i].x, opening[i].x) << opening[i].text;
    EXPECT_EQ(s.opening[i].y, opening[i].y) << opening[i].text;
  }
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(s.credits[i].text, credits[i].text);
    EXPECT_EQ(s.credits[i].x, credits[i].x) << credits[i].text;
    EXPECT_EQ(s.credits[i].y, credits[i].y) << credits[i].text;
  }
  // The last sentence is split after \x82 for a reason: a hex escape takes every hex digit that
  // follows, so with the e of "année" joined on it would be read as \x82e, which does not fit in a
  // char. Keep the split when editing the text.
  const std::string closing =
      "Voil\x85, le message est pass\x82 :*)\r\n"
      "Bon anniversaire Vima !\r\n"
      "   Gros bisous,   et \x85 l'ann\x82"
      "e prochaine pour une nouvelle intro !\r\n";
  // Checks the expected text itself before it is used: 33 + 25 + 68 bytes for the three lines,
  // each with its carriage return and line feed, make 126.
  EXPECT_EQ(closing.size(), 126u);
  EXPECT_EQ(closing_text(default_greeting()), closing);
  const Greeting g = default_greeting();
  EXPECT_EQ(logo_text(g), "vima");
  EXPECT_EQ(display_text(g.date_line, g), "LE 28 AOUT C'EST ...");
  EXPECT_EQ(display_text(g.announcement, g), "L'ANNIVERSAIRE DE ...");
  EXPECT_EQ(cake_text(g.cake[0], g), "HAPPY");
  EXPECT_EQ(cake_text(g.cake[1], g), "Zedoriay");
  // What the pictures get is the original's: the same six files.
  const PictureTexts p = picture_texts(g), original = default_picture_texts();
  EXPECT_EQ(p.name, original.name);
  EXPECT_EQ(p.date_line, original.date_line);
  EXPECT_EQ(p.announcement, original.announcement);
  EXPECT_EQ(p.cake, original.cake);
  EXPECT_EQ(draw_pictures(p).bmp, default_pictures().bmp);
}

// The checks accept exactly what the pictures draw.
TEST(GreetingTest, each_place_takes_the_characters_its_picture_draws) {
  // The counter is an int because a char could not reach 256 and the loop would not end. The cast
  // gives negative values from 128 up where char is signed, so both functions of each pair must
  // agree on those too. A new character has to be added to both sides of its pair or this fails.
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    EXPECT_EQ(logo_draws(c), logo_can_draw(c)) << i;
    EXPECT_EQ(display_face_draws(c), display_face_can_draw(c)) << i;
    EXPECT_EQ(cake_draws(c), cake_can_draw(c)) << i;
  }
}

// Since a key left out of a file keeps its default, the dump has to write even what looks like
// nothing: an empty opening, credits or closing that was skipped would read back as the default
// lines. The nickname must be written too, or the default's "Zedoriay" would come back as "Vima",
// made from the name.
TEST(GreetingTest, a_dumped_greeting_reads_back_to_itself) {
  Greeting english = default_greeting();
  english.name = "o'neill";
  english.nickname = "Siobhán";
  english.date = "3 MAY";
  // Covers what the writer must escape, the quote and the backslash, and the ways a place can be
  // partly given: neither x nor y, x alone, y alone. A missing coordinate must come back as
  // missing and not as a number.
  english.opening = {{"A LINE \"QUOTED\" AND \\ BACKSLASHED", {}, {}}, {"ONLY X", 12, {}}, {"ONLY Y", {}, 60}};
  english.credits = {};
  english.closing = {"Happy birthday, {Name}!", "", "  \u00e9t\u00e9 \u00bd \u2591"};
  english.music = "tunes/our song.mod";
  Greeting empty_texts = default_greeting();
  empty_texts.opening = {};
  empty_texts.closing = {};
  for (const Greeting& g : {default_greeting(), english, empty_texts}) {
    const std::string dumped = dump_greeting(g);
    const Greeting back = read_ok(dumped);
    EXPECT_EQ(back, g) << dumped;
    // Dumping what was read must give the same text again, so the form of the file is stable as
    // well as its meaning.
    EXPECT_EQ(dump_greeting(back), dumped);
  }
}

// A nickname is made from the name only when the file gives a name and no nickname: "sam" gives
// "Sam", while "Sammy" beside it is kept. The empty file names nobody, so the default nickname
// stays and is not rebuilt from the default name.
TEST(GreetingTest, a_file_that_leaves_keys_out_keeps_the_defaults_and_the_nickname_follows_its_name) {
  const Greeting g = read_ok("name = \"sam\"\n");
  Greeting expected = default_greeting();
  expected.name = "sam";
  expected.nickname = "Sam";
  EXPECT_EQ(g, expected);
  EXPECT_EQ(read_ok("name = \"sam\"\nnickname = \"Sammy\"\n").nickname, "Sammy");
  EXPECT_EQ(read_ok("").nickname, "Zedoriay");
}

// What --name alexandra --date "3 MAI" makes of the original greeting.
TEST(GreetingTest, a_name_and_a_date_make_the_original_greeting_someone_elses) {
  // The three places are name, nickname and date, in that order, and empty braces mean that the
  // value was not given. The second string of each override is its origin, which error messages
  // use in place of a file position.
  const GreetingOverrides o{GreetingOverride{"alexandra", "--name"}, {}, GreetingOverride{"3 MAI", "--date"}};
  Result<Greeting> r = personalise(default_greeting(), o);
  ASSERT_TRUE(r.ok()) << r.error();
  const Greeting& g = r.value();
  EXPECT_EQ(logo_text(g), "alexandra");
  EXPECT_EQ(display_text(g.date_line, g), "LE 3 MAI C'EST ...");
  EXPECT_EQ(cake_text(g.cake[1], g), "Alexandra");
  EXPECT_NE(closing_text(g).find("Bon anniversaire Alexandra !\r\n"), std::string::npos);
  const PictureTexts p = picture_texts(g);
  EXPECT_EQ(p.name, "alexandra");
  EXPECT_EQ(p.date_line, "LE 3 MAI C'EST ...");
  EXPECT_EQ(p.cake[1], "Alexandra");
  // Everything else is the original's.
  Greeting rest = g;
  // Putting back the three values must restore the default exactly. This holds only if the date
  // line, cake and closing message still contain their placeholders: had personalise stored the
  // filled-in texts, "LE 3 MAI C'EST ..." would remain and the comparison would fail.
  rest.name = "vima", rest.nickname = "Zedoriay", rest.date = "28 AOUT";
  EXPECT_EQ(rest, default_greeting());
  // A nickname given beside the name is kept.
  const GreetingOverrides with_nickname{GreetingOverride{"alexandra", "--name"}, GreetingOverride{"Sasha", "--nickname"}, {}};
  EXPECT_EQ(personalise(default_greeting(), with_nickname).value().nickname, "Sasha");
  // A name given beside the file also replaces the nickname in the file: "Lexi" belonged to the
  // file's person, so the result is "Alexandra". Only a nickname given as an override, as above,
  // withstands a new name.
  EXPECT_EQ(read_ok("nickname = \"Lexi\"\n", {GreetingOverride{"alexandra", "--name"}, {}, {}}).nickname, "Alexandra");
}

// Filling in and folding are separate steps. fill_in keeps accents and changes case only as the
// spelling of the placeholder asks; the folding to what a picture can draw comes afterwards, in
// picture_texts. That is why accented letters are expected in the first half and plain ones in the
// second.
TEST(GreetingTest, placeholders_are_filled_in_as_written_with_a_capital_and_in_capitals) {
  Greeting g = default_greeting();
  g.name = "\u00e9lodie";  // élodie
  g.nickname = "Lolo";
  g.date = "1er MAI";
  const struct {
    const char* text;
    const char* filled;
  } cases[] = {
      {"{name}/{Name}/{NAME}", "\u00e9lodie/\u00c9lodie/\u00c9LODIE"},
      {"{nickname} on {date}", "Lolo on 1er MAI"},
      {"{name}{name}", "\u00e9lodie\u00e9lodie"},
      {"{ name} {} {name {", "{ name} {} {name {"},  // braces that hold no word stay
  };
  for (const auto& c : cases) {
    // The filled text comes back as UTF-32, one element to a character, so it is encoded again
    // before it is compared with the UTF-8 literals.
    Result<std::u32string> r = fill_in(c.text, g);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(encode_utf8(r.value()), c.filled) << c.text;
  }
  g.name = "stra\u00dfe";
  // Capitals can make a text longer: the six characters of "straße" become the seven of "STRASSE".
  // Code that changes case cannot work one character for one in place.
  EXPECT_EQ(encode_utf8(fill_in("{NAME}", g).value()), "STRASSE");
  // Each picture gets its own fold: the logo small letters, the
  // announcements capitals, the cake the case as written.
  g.name = "\u00e9lodie-anne", g.nickname = "Zo\u00e9", g.date = "1er ao\u00fbt", g.cake = {"F\u00caTE", "{nickname}"};
  // The date goes through both steps: "1er août" is put into the date line as written, then the
  // whole line is folded to "LE 1ER AOUT C'EST ...".
  const PictureTexts p = picture_texts(g);
  EXPECT_EQ(p.name, "elodie-anne");
  EXPECT_EQ(p.date_line, "LE 1ER AOUT C'EST ...");
  EXPECT_EQ(p.cake[0], "FETE");
  EXPECT_EQ(p.cake[1], "Zoe");
  EXPECT_EQ(fill_in("HELLO {nom}", g).error(),
            "has the unknown placeholder {nom}; the placeholders are {name}, {Name}, {NAME}, {nickname} and {date}");
}

// One character may fold to several: ß to two letters, Æ to "AE" even when the case is kept, and
// the ellipsis to three dots. Lengths have to be measured on the folded text if they are to match
// what is drawn.
TEST(GreetingTest, folding_takes_accents_off_and_sets_the_case_of_each_place) {
  const struct {
    const char* text;
    LetterCase letter_case;
    const char* folded;
  } cases[] = {
      {"\u00e9t\u00e9", LetterCase::upper, "ETE"},
      {"Stra\u00dfe", LetterCase::upper, "STRASSE"},
      {"Stra\u00dfe", LetterCase::lower, "strasse"},
      {"\u00c6r\u00f8", LetterCase::keep, "AEro"},
      {"\u0141\u00f3d\u017a", LetterCase::lower, "lodz"},
      {"\u0152uvre \u0133", LetterCase::upper, "OEUVRE IJ"},
      {"C\u2019EST\u2026", LetterCase::upper, "C'EST..."},
      {"ANNE\u2013MARIE", LetterCase::lower, "anne-marie"},
  };
  for (const auto& c : cases) {
    const Folded f = fold_text(decode_utf8(c.text).value(), c.letter_case);
    EXPECT_FALSE(f.unfoldable) << c.text;
    EXPECT_EQ(f.text, c.folded) << c.text;
  }
  // The multiplication sign U+00D7 is the trap in this list: it sits among the accented capitals
  // of Latin-1, so a fold that took that whole range for letters would let it through.
  for (const char* unfoldable : {"\u20ac", "\u00d7", "\u4e2d", "\u03b1"}) {
    EXPECT_TRUE(fold_text(decode_utf8(unfoldable).value(), LetterCase::upper).unfoldable) << unfoldable;
  }
  // The decoder must be strict. 0xC3 announces one more byte that is not there, 0xC0 0xAF would be
  // a two-byte spelling of '/', which is 0x2F, and 0xED 0xA0 0x80 would give U+D800.
  EXPECT_FALSE(decode_utf8("\xC3"));          // cut short
  EXPECT_FALSE(decode_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(decode_utf8("\xED\xA0\x80"));  // a surrogate
}

// The closing message takes code page 437 as it is: no folding.
TEST(GreetingTest, the_closing_message_keeps_every_character_that_code_page_437_shows) {
  // The table pairs characters that have a byte with close neighbours that do not: É is 0x90 but È
  // has none. The tab and U+2302 are expected to have none as well, although the code page's
  // screen font shows the latter's shape at 0x7F.
  const struct {
    char32_t c;
    int byte;  // -1: none
  } cases[] = {{U'A', 0x41}, {U'\u00e0', 0x85}, {U'\u00e9', 0x82}, {U'\u00c9', 0x90}, {U'\u00df', 0xE1},
               {U'\u2591', 0xB0}, {U'\u00a0', 0xFF}, {U'~', 0x7E}, {U'\u00c8', -1}, {U'\u20ac', -1},
               {U'\t', -1}, {U'\u2302', -1}};
  for (const auto& c : cases) {
    const std::optional<std::uint8_t> b = cp437_byte(c.c);
    // The byte is widened to int so that -1 can stand for "none" without clashing with a real
    // value: the no-break space is 0xFF and compares as 255.
    EXPECT_EQ(b ? int{*b} : -1, c.byte) << static_cast<unsigned>(c.c);
  }
}

// Each coordinate is filled in on its own: the third line keeps x = 9 and takes row 110 from the
// third original line, while "ABC" keeps y = 7 and is centred at (320 - 24) / 2 = 148. The row
// depends on the line's index, so the ten empty credits are needed to bring the last one to row
// 160.
TEST(GreetingTest, lines_without_a_place_are_centred_on_the_row_of_the_original_line) {
  const Greeting g = read_ok(
      "opening = [\"A\", \"HELLO WORLD\", { text = \"X\", x = 9 }, { text = \"ABC\", y = 7 }]\n"
      "credits = [\"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL\"]\n");
  const ScreenTexts s = screen_texts(g);
  // (320 - 8 x n) / 2 on an even column: 156 for one letter, 116 (not 117) for eleven.
  EXPECT_EQ(s.opening[0].x, 156);
  EXPECT_EQ(s.opening[0].y, 40);
  EXPECT_EQ(s.opening[1].x, 116);
  EXPECT_EQ(s.opening[1].y, 50);
  EXPECT_EQ(s.opening[2].x, 9);
  EXPECT_EQ(s.opening[2].y, 110);
  EXPECT_EQ(s.opening[3].x, 148);
  EXPECT_EQ(s.opening[3].y, 7);
  EXPECT_EQ(s.credits[10].x, 8);  // 38 letters: the last cell at 304
  EXPECT_EQ(s.credits[10].y, 160);
}

// Every rule has its message, and each is one line that says where.
TEST(GreetingTest, a_bad_greeting_is_refused_with_one_located_line) {
  // Three characters over the 38 that fit. In the table below it stands after eleven spaces, so
  // its opening quote is at column 12, the column the message must give.
  const std::string forty_one(41, 'A');
  // A position is the line and column, both from 1, where the faulty value starts, quote included:
  // in name = "vima!" the value starts at column 8. For the 21 closing lines, the first starts at
  // column 12 and each takes three characters, so the one too many is at 12 + 20 x 3 = 72. An
  // empty message marks a text that must be accepted.
  const struct {
    std::string toml;
    std::string message;
  } cases[] = {
      {"name = \"vima", "mine.toml:1:13: Error while parsing string: encountered end-of-file"},
      // Found by the fuzzer: a letter outside a string once reached
      // undefined behaviour in the TOML parser's tables.
      {"\u00df", "mine.toml:1:1: Error while parsing root table: expected keys, tables, whitespace or comments, saw '\u00df'"},
      {"nmae = \"x\"", "mine.toml:1:1: unknown key 'nmae'; a greeting's keys are name, nickname, date, date_line, announcement, cake, opening, credits, closing and music"},
      {"name = 3", "mine.toml:1:8: name must be a string, not a whole number"},
      {"opening = \"HELLO\"", "mine.toml:1:11: opening must be an array of lines, not a string"},
      {"closing = [\"A\", true]", "mine.toml:1:17: closing line 2 must be a string, not true or false"},
      {"name = \"vima!\"", "mine.toml:1:8: name holds '!', which the logo cannot draw; it draws a..z, spaces and - '"},
      {"name = \"\"", "mine.toml:1:8: name is empty; it needs 1 to 12 characters"},
      {"name = \"maximilianusz\"", "mine.toml:1:8: name is 13 characters; 12 fit on the logo"},
      {"name = \"anne  marie\"", "mine.toml:1:8: name has two spaces together; the logo takes single spaces between words"},
      {"name = \"anne \"", "mine.toml:1:8: name begins or ends with a space; the logo takes spaces only between words"},
      {"name = \"\u4e2d\"", "mine.toml:1:8: name holds '\u4e2d', which the logo cannot draw; it draws a..z, spaces and - '"},
      {"nickname = \"R2D2\"", "mine.toml:1:12: nickname holds '2', which the cake cannot draw; it draws A..Z, a..z, spaces and - '"},
      {"date = \"28 AOUT 2026 A MIDI\"", "mine.toml:1:8: date is 19 characters; 16 fit in a date"},
      {"date = \"28 AO\u00dbT\"", ""},  // Û folds to U
      {"date = \"28 #\"", "mine.toml:1:8: date holds '#', which the announcement pictures cannot draw; it draws A..Z, 0..9, spaces and . , - ' ! ? : /"},
      // The default date line, too long with the file's date: told at the date.
      {"date = \"THE 28TH OF MAY\"", "mine.toml:1:8: date_line is 28 characters with its placeholders filled in; 24 fit on the picture"},
      {"announcement = \"IT IS THE BIRTHDAY OF ...\"", "mine.toml:1:16: announcement is 25 characters; 24 fit on the picture"},
      {"cake = [\"HAPPY\"]", "mine.toml:1:8: cake has 1 line; it takes 2, one above the other"},
      {"cake = [\"HAPPY BIRTHDAY\", \"{nickname}\"]", "mine.toml:1:9: cake line 1 is 14 characters; 12 fit on the cake"},
      {"nickname = \"Alexandrina\"\ncake = [\"HAPPY\", \"{nickname}!\"]", "mine.toml:2:18: cake line 2 holds '!' with its placeholders filled in, which the cake cannot draw; it draws A..Z, a..z, spaces and - '"},
      {"cake = [\"HAPPY\", \"{date}\"]", "mine.toml:1:18: cake line 2 holds '2' with its placeholders filled in, which the cake cannot draw; it draws A..Z, a..z, spaces and - '"},
      {"opening = [\"A\", \"B\", \"C\", \"D\",\n  \"E\"]", "mine.toml:2:3: opening has 5 lines; 4 fit on the screen"},
      // The example of the greeting's documentation, to the column.
      {"name = \"sam\"\n\ncredits = [\n  \"A\",\n  \"B\",\n\n           \"" + forty_one + "\",\n]",
       "mine.toml:7:12: credits line 3 is 41 characters; 38 fit on the screen"},
      {"credits = [\"\u20ac\"]", "mine.toml:1:12: credits line 1 holds '\u20ac', which the letter sheet cannot draw; it draws A..Z; other ASCII characters leave a gap"},
      {"credits = [\"HI {nom}\"]", "mine.toml:1:12: credits line 1 has the unknown placeholder {nom}; the placeholders are {name}, {Name}, {NAME}, {nickname} and {date}"},
      {"credits = [{ text = \"HELLO\", x = 300 }]", "mine.toml:1:34: credits line 1 runs off the screen: with 5 characters from x = 300, x can be at most 280"},
      {"credits = [{ text = \"HELLO\", x = -2 }]", "mine.toml:1:34: credits line 1 has x = -2; x counts columns from 0 at the left"},
      {"opening = [{ text = \"HELLO\", y = 193 }]", "mine.toml:1:34: opening line 1 has y = 193; y is the top row of the letters, from 0 to 192"},
      {"opening = [{ text = \"HELLO\", x = 1.5 }]", "mine.toml:1:34: opening line 1's x must be a whole number, not a number with a fraction"},
      {"opening = [{ text = \"HELLO\", z = 1 }]", "mine.toml:1:30: unknown key 'z' in opening line 1; a line's keys are text, x and y"},
      // Found by the fuzzer: a quoted key's line break and escape once
      // reached the message as they were, breaking it over lines.
      {"\"a\\nb\" = 1", "mine.toml:1:1: unknown key 'aU+000Ab'; a greeting's keys are name, nickname, date, date_line, announcement, cake, opening, credits, closing and music"},
      {"opening = [{ \"\\u001b[2J\u0085\" = 1 }]", "mine.toml:1:14: unknown key 'U+001B[2JU+0085' in opening line 1; a line's keys are text, x and y"},
      {"opening = [{ x = 1 }]", "mine.toml:1:12: opening line 1 has no text; write { text = \"...\", x = 10, y = 40 }"},
      {"opening = [7]", "mine.toml:1:12: opening line 1 must be a string or a table { text = \"...\", x = 10, y = 40 }, not a whole number"},
      {"closing = [\"\u00c8t\u00e9\"]", "mine.toml:1:12: closing line 1 holds '\u00c8', which code page 437 cannot show"},
      {"opening = [\"A\\nB\"]", "mine.toml:1:12: opening line 1 holds U+000A, which the letter sheet cannot draw; it draws A..Z; other ASCII characters leave a gap"},
      {"closing = [\"a\\tb\"]", "mine.toml:1:12: closing line 1 holds the control character U+0009, which the text screen cannot show"},
      {"closing = [\"$5\"]", "mine.toml:1:12: closing line 1 holds '$', which ends a DOS message; the closing message cannot show it"},
      {"closing = [\"" + std::string(80, '-') + "\"]", "mine.toml:1:12: closing line 1 is 80 columns; 79 fit on the text screen"},
      {"closing = [" + [] { std::string s; for (int i = 0; i < 21; ++i) s += "\"\","; return s; }() + "]",
       "mine.toml:1:72: closing has 21 lines; 20 fit on the text screen"},
      // The default closing message, made wrong by the file's name: told at the name.
      {"name = \"\u0142ukasz\"", "mine.toml:1:8: closing line 2 holds '\u0141' with its placeholders filled in, which code page 437 cannot show"},
      {"music = \"a\\u0000b\"", "mine.toml:1:9: music holds a control character; it is a file name"},
  };
  for (const auto& c : cases) {
    const Result<Greeting> r = read_greeting(c.toml, "mine.toml");
    if (c.message.empty()) {
      EXPECT_TRUE(r.ok()) << c.toml << "\n" << (r ? "" : r.error());
      continue;
    }
    // A text that is wrongly accepted has no error to compare, so the test stops here. A wrong
    // message below only fails its own case, and the remaining cases still run.
    ASSERT_FALSE(r.ok()) << c.toml;
    EXPECT_EQ(r.error(), c.message) << c.toml;
  }
}

// Values given beside the file are told by where they came from.
TEST(GreetingTest, a_bad_override_is_told_by_its_origin) {
  // The date case shows a fault in one value caused by another. "THE 28TH OF MAY" has 15
  // characters and passes the limit of 16 for a date, but the default date line adds 13 of its
  // own, and 28 is over 24. The message names date_line and points at --date, the value that has
  // to change.
  const struct {
    GreetingOverrides overrides;
    std::string message;
  } cases[] = {
      {{GreetingOverride{"bob!", "--name"}, {}, {}}, "--name: name holds '!', which the logo cannot draw; it draws a..z, spaces and - '"},
      {{{}, GreetingOverride{"", "--nickname"}, {}}, "--nickname: nickname is empty; it needs 1 to 12 characters"},
      {{{}, {}, GreetingOverride{"THE 28TH OF MAY", "--date"}}, "--date: date_line is 28 characters with its placeholders filled in; 24 fit on the picture"},
      {{GreetingOverride{"\xff", "--name"}, {}, {}}, "--name: name is not UTF-8"},
  };
  for (const auto& c : cases) {
    const Result<Greeting> from_default = personalise(default_greeting(), c.overrides);
    ASSERT_FALSE(from_default.ok()) << c.message;
    EXPECT_EQ(from_default.error(), c.message);
    // The same overrides laid over a file must give the same message. The file's own name is good,
    // so an error that pointed into mine.toml would send the user to the wrong place.
    const Result<Greeting> from_file = read_greeting("name = \"sam\"\n", "mine.toml", c.overrides);
    ASSERT_FALSE(from_file.ok()) << c.message;
    EXPECT_EQ(from_file.error(), c.message);
  }
}

}  // namespace
}  // namespace zed

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.hpp"

namespace zed {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are, which the byte comparisons rely on. A file that cannot
// be opened gives an empty string and no error, so a missing file shows up as a failed comparison.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before
// the next line starts the program. The folder must already exist, and a failed write is not
// reported.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A folder of the test's own under the build folder, empty at the start.
fs::path fresh_folder(const std::string& name) {
  const fs::path dir = fs::path(ZED_BINARY_DIR) / "greeting-test" / name;
  // Whatever an earlier run left is deleted first; otherwise an old output file could fail a check
  // that nothing was written. Each test needs a folder name of its own, as a shared one would be
  // emptied under the other test.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The default example must match the dump byte for byte, so any change to the default greeting or
// to the form of the dump has to be made in examples/default.toml as well. The English one is read
// with a name laid over it, so its texts must also fit with a name other than its own.
TEST(GreetingFilesTest, the_examples_are_the_default_as_dumped_and_a_good_english_greeting) {
  EXPECT_EQ(file_bytes(fs::path(ZED_SOURCE_DIR) / "examples/default.toml"), dump_greeting(default_greeting()));
  const Result<Greeting> english =
      read_greeting(file_bytes(fs::path(ZED_SOURCE_DIR) / "examples/english.toml"), "english.toml",
                    {GreetingOverride{"sam", "--name"}, {}, {}});
  ASSERT_TRUE(english.ok()) << english.error();
  const Greeting& g = english.value();
  EXPECT_EQ(display_text(g.date_line, g), "ON 3 MAY IT IS ...");
  EXPECT_EQ(screen_texts(g).opening.size(), 4u);
  EXPECT_EQ(screen_texts(g).credits.size(), 11u);
}

// Nothing plays and nothing is written: one line on standard error, 2.
TEST(GreetingProgramTest, a_bad_greeting_is_refused_before_anything_is_written) {
  const fs::path dir = fresh_folder("bad");
  write_text(dir / "mine.toml", "name = \"sam\"\ncredits = [\n  \"A\",\n  \"B\",\n\n\n           \"" + std::string(41, 'A') + "\",\n]\n");
  // The program runs inside the test's folder, so the relative output paths would land where the
  // loop below looks for them. All four kinds of output are asked for at once, to show that the
  // greeting is checked before any of them is opened.
  const test::ProgramRun r = test::run_zedoriay(
      "--greeting mine.toml --record out.mp4 --trace trace.jsonl --snapshot 10:s.png --write-pictures pictures", dir.string());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "zedoriay: mine.toml:7:12: credits line 3 is 41 characters; 38 fit on the screen\n");
  EXPECT_EQ(r.out, "");
  for (const char* left : {"out.mp4", "trace.jsonl", "s.png", "pictures"}) EXPECT_FALSE(fs::exists(dir / left)) << left;
  const test::ProgramRun name = test::run_zedoriay("--headless --name 'bob!' --trace trace.jsonl", dir.string());
  EXPECT_EQ(name.code, 2);
  EXPECT_EQ(name.err, "zedoriay: --name: name holds '!', which the logo cannot draw; it draws a..z, spaces and - '\n");
  EXPECT_FALSE(fs::exists(dir / "trace.jsonl"));
}

// --name alexandra --date "3 MAI": the original greeting for someone else,
// its pictures what the art draws of it, its dump a file that reads back.
TEST(GreetingProgramTest, name_and_date_make_the_run_the_pictures_and_the_dump_someone_elses) {
  const fs::path dir = fresh_folder("alexandra");
  const std::string who = "--name alexandra --date '3 MAI'";
  const test::ProgramRun dump = test::run_zedoriay(who + " --dump-greeting");
  ASSERT_EQ(dump.code, 0) << dump.err;
  // Standard output of the dump is saved unchanged as a greeting file, so anything else printed
  // there would break the second run.
  write_text(dir / "alexandra.toml", dump.out);
  const test::ProgramRun again = test::run_zedoriay("--greeting " + (dir / "alexandra.toml").string() + " --dump-greeting");
  EXPECT_EQ(again.out, dump.out);
  const Greeting g = read_ok(dump.out);
  EXPECT_EQ(g.name, "alexandra");
  EXPECT_EQ(g.nickname, "Alexandra");
  EXPECT_EQ(g.date, "3 MAI");

  const test::ProgramRun pictures = test::run_zedoriay(who + " --write-pictures " + (dir / "pictures").string());
  ASSERT_EQ(pictures.code, 0) << pictures.err;
  // The expected pictures are drawn in this process from the greeting that was read back, while
  // the program drew its own from the command line. Equal bytes show that both ways lead to the
  // same greeting.
  const PictureSet expected = draw_pictures(picture_texts(g));
  // The order must be that of PictureSet's bmp array, since the loop pairs names and pictures by
  // index; the check after the loop relies on index 1 being the date.
  const char* names[] = {"font.bmp", "date.bmp", "zedoriay.bmp", "name.bmp", "backdrop.bmp", "cake.bmp"};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string written = file_bytes(dir / "pictures" / names[i]);
    EXPECT_EQ(written, std::string(expected.bmp[i].begin(), expected.bmp[i].end())) << names[i];
  }
  // Without this the loop above could pass with both sides drawing the default pictures and
  // ignoring the date.
  EXPECT_NE(expected.bmp[1], default_pictures().bmp[1]) << "the date picture shows the new date";

  const test::ProgramRun run = test::run_zedoriay(who + " --headless --no-sound --trace -");
  ASSERT_EQ(run.code, 0);
  const auto prints = test::events_of(test::trace_events(run.out), "print");
  // Asserted because back() on an empty list is undefined. The closing message is looked for in
  // the last print event of the run.
  ASSERT_FALSE(prints.empty());
  EXPECT_NE(prints.back()["text"].get<std::string>().find("Bon anniversaire Alexandra !\r\n"), std::string::npos);
}

// A greeting's music is found beside the greeting; a music file that
// cannot be played is told as the module always was, with the reason after.
TEST(GreetingProgramTest, a_greetings_music_is_taken_from_its_folder_and_a_bad_one_is_told_as_the_module_was) {
  const fs::path dir = fresh_folder("music");
  fs::create_directories(dir / "mine");
  fs::copy_file(fs::path(ZED_BINARY_DIR) / "ZEDORI.MOD", dir / "mine" / "song.mod");
  write_text(dir / "mine" / "g.toml", "music = \"song.mod\"\n");
  fs::create_directories(dir / "elsewhere");
  // The program is started from a sibling folder that holds no song.mod, so the song can be found
  // only if its path is taken from the greeting's folder and not from the working directory.
  const test::ProgramRun played =
      test::run_zedoriay("--greeting ../mine/g.toml --headless --quit-at 600 --trace -", (dir / "elsewhere").string());
  EXPECT_EQ(played.code, 0) << played.err;
  EXPECT_FALSE(test::events_of(test::trace_events(played.out), "order").empty()) << "the song plays";

  write_text(dir / "mine" / "broken.mod", "not a module");
  // A path given with --music, in contrast, is taken from the working directory, hence the step up
  // and into mine.
  const test::ProgramRun broken = test::run_zedoriay("--music ../mine/broken.mod --headless", (dir / "elsewhere").string());
  // Music that cannot be loaded is no refusal: the exit code is 0, where a bad greeting gives 2.
  // Standard output keeps its fixed text, which says ZEDORI.MOD whatever file was asked for, and
  // the real file name appears on standard error.
  EXPECT_EQ(broken.code, 0);
  EXPECT_EQ(broken.out, "Unable to load ZEDORI.MOD...\r\n\a");
  EXPECT_NE(broken.err.find("broken.mod"), std::string::npos) << broken.err;
}

}  // namespace
}  // namespace zed
