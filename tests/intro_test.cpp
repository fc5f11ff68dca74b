// The timeline as a whole, the console and the closing message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "greeting/read_greeting.hpp"
#include "intro/dos_print.hpp"
#include "intro/machine.hpp"
#include "intro/texts.hpp"
#include "core/cp437.hpp"
#include "intro/timeline.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/song/xmp_engine.hpp"
#include "sound/sound_card.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

using test::MemoryFile;

struct SilentRun {
  VirtualClock clock;
  std::unique_ptr<SoundCard> card =
      std::make_unique<SoundCard>(std::make_unique<XmpEngine>(), std::make_unique<NoOutput>());
  FileConsole console{nullptr};
  MemoryFile memory;
  Trace trace{memory.file(), &clock};
  Machine machine{clock, *card, console, trace};
  int code = -1;

  void run() {
    clock.start();
    code = run_intro(machine);
  }
};

// A song that plays the given order from the given retrace on, as heard
// on the run's clock; it never ends.
class ScriptedSong final : public ModulePlayer {
 public:
  ScriptedSong(const RetraceClock& clock, std::vector<std::pair<std::uint64_t, std::uint8_t>> script)
      : clock_(clock), script_(std::move(script)) {}
  std::uint16_t init(std::uint16_t) override { return 0x140; }
  std::uint16_t load(const char*) override { return 4; }
  std::uint16_t play(std::uint16_t) override { return 1; }
  std::uint16_t position(std::uint16_t) override {
    std::uint8_t order = 0;
    for (const auto& [from, o] : script_) {
      if (clock_.retrace() >= from) order = o;
    }
    return static_cast<std::uint16_t>(order << 8);
  }
  std::uint16_t shut_down() override { return 1; }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return 0; }

 private:
  const RetraceClock& clock_;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> script_;
};

// The opening words wait for order 1 itself: a song that jumps past it
// holds them until order 1 is heard. The waits after it take their order
// or any later one, except the light, which ends on order 5 only.
TEST(TimelineTest, the_first_wait_needs_order_1_exactly_and_the_later_ones_take_at_least) {
  VirtualClock clock;
  ScriptedSong song(clock, {{0, 0}, {500, 2}, {600, 3}, {700, 1}, {800, 4}, {1200, 6}, {1300, 5}, {1500, 9},
                            {1700, 12}});
  FileConsole console{nullptr};
  MemoryFile memory;
  Trace trace{memory.file(), &clock};
  auto machine = std::make_unique<Machine>(clock, song, console, trace);
  clock.start();
  EXPECT_EQ(run_intro(*machine), 0);
  const auto events = test::trace_events(memory.text());
  EXPECT_TRUE(test::events_of(events, "wait-abandoned").empty());
  std::map<std::string, std::uint64_t> started;
  for (const auto& e : test::events_of(events, "scene")) started[e["name"]] = e["t"].get<std::uint64_t>();
  const std::uint64_t fade = 75;
  EXPECT_EQ(started["date"], 700u) << "orders 2 and 3 do not end the opening";
  EXPECT_EQ(started["zedoriay"], 800u + fade) << "order 4 is at least 2";
  EXPECT_EQ(started["light"], 800u + 2 * fade) << "order 4 is at least 3";
  EXPECT_EQ(started["cake"], 1300u + fade) << "order 6 does not end the light; 5 does";
  EXPECT_EQ(started["ripple"], 1500u + 1) << "order 9 is at least 7; one retrace between the scenes";
  EXPECT_EQ(started["credits"], 1700u + fade) << "order 12 is at least 11";
}

TEST(TimelineTest, silent_run_starts_every_scene_at_its_retrace_and_exits_0) {
  SilentRun run;
  run.run();
  EXPECT_EQ(run.code, 0);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"startup", 0}, {"opening", 76}, {"date", 471},     {"zedoriay", 546},  {"light", 621},
      {"cake", 622},  {"ripple", 624}, {"credits", 700}, {"farewell", 2348},
  };
  const auto events = test::trace_events(run.memory.text());
  for (const auto& e : events) EXPECT_NE(e["ev"], "music") << "no player command in a silent run";
  const auto scenes = test::events_of(events, "scene");
  ASSERT_EQ(scenes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(scenes[i]["name"], expected[i].first);
    EXPECT_EQ(scenes[i]["t"], expected[i].second) << expected[i].first;
    EXPECT_EQ(scenes[i]["n"], i);
  }
  const auto exits = test::events_of(events, "exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["t"], 2498);
  EXPECT_EQ(exits[0]["code"], 0);
  // The driver message once, then the closing message.
  const auto prints = test::events_of(events, "print");
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0]["text"], "Cannot initialize sound driver... Need SB,SBPRO, or GUS...\r\n\a");
  EXPECT_EQ(prints[1]["text"].get<std::string>().rfind("Voilà, le message est passé :*)\r\n", 0), 0u);
}

TEST(TimelineTest, farewell_leaves_the_closing_message_in_text_mode_with_the_cursor_on_row_24) {
  SilentRun run;
  run.run();
  const VideoDevice& video = run.machine.video;
  EXPECT_EQ(video.display_mode(), mode::text_03h);
  const TextScreen& screen = video.text_screen();
  auto row = [&screen](int r) {
    return std::string(screen.chars.begin() + r * TextScreen::columns,
                       screen.chars.begin() + (r + 1) * TextScreen::columns);
  };
  EXPECT_EQ(row(0).substr(0, 31), "Voil\x85, le message est pass\x82 :*)");
  EXPECT_EQ(row(1).substr(0, 23), "Bon anniversaire Vima !");
  EXPECT_EQ(row(2).substr(0, 21), "   Gros bisous,   et ");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
}

// What the DOS print and the text screen rely on: one '$' that ends each
// message, lines that end in CR LF and fit the 80 columns without
// wrapping, and the closing message's three lines above the cursor's row.
TEST(TextsTest, messages_end_at_their_only_dollar_in_lines_that_fit_the_text_screen) {
  const struct {
    const char* name;
    std::span<const std::uint8_t> bytes;
    std::size_t lines;
  } messages[] = {
      {"closing", default_intro_texts().end_message, 3}, {"sound driver", sound_driver_message(), 1}, {"module", module_load_message(), 1}};
  for (const auto& m : messages) {
    SCOPED_TRACE(m.name);
    ASSERT_FALSE(m.bytes.empty());
    EXPECT_EQ(m.bytes.back(), '$');
    EXPECT_EQ(std::count(m.bytes.begin(), m.bytes.end(), '$'), 1);
    std::size_t lines = 0, column = 0;
    for (std::size_t i = 0; i + 1 < m.bytes.size(); ++i) {
      const std::uint8_t b = m.bytes[i];
      if (b == '\r') {
        ASSERT_LT(i + 1, m.bytes.size());
        EXPECT_EQ(m.bytes[i + 1], '\n') << "CR without LF at " << i;
        ++lines;
        column = 0;
        ++i;
        continue;
      }
      EXPECT_NE(b, '\n') << "LF without CR at " << i;
      if (b == '\a') continue;  // the bell leaves no mark
      EXPECT_GE(b, 0x20) << "a control byte at " << i;
      ++column;
      EXPECT_LT(column, static_cast<std::size_t>(TextScreen::columns)) << "the line wraps at " << i;
    }
    EXPECT_EQ(column, 0u) << "the last line ends in CR LF";
    EXPECT_EQ(lines, m.lines);
  }
  // The accented letters are code page 437's, so that the screen and the
  // console show them alike.
  const std::string utf8 = cp437_to_utf8(default_intro_texts().end_message);
  EXPECT_NE(utf8.find("Voil\u00e0"), std::string::npos);
  EXPECT_NE(utf8.find("pass\u00e9"), std::string::npos);
  EXPECT_NE(utf8.find("l'ann\u00e9e"), std::string::npos);
}

// A greeting of one's own: its lines are drawn where its table puts them
// (centred on the original's rows, or at their own place), every letter in
// the glow's last colours, and its closing message is the one printed.
TEST(TextsTest, a_personalised_greeting_is_drawn_where_its_lines_say) {
  Result<Greeting> read = read_greeting(
      "name = \"sam\"\n"
      "opening = [\"HAPPY DAY\", { text = \"dear {Name}\", x = 21, y = 77 }]\n"
      "credits = [\"\", \"MADE BY US\", { text = \"AND {nickname}\", y = 181 }]\n"
      "closing = [\"Joyeux anniversaire {Name} \u00e0 toi !\"]\n",
      "mine.toml");
  ASSERT_TRUE(read.ok()) << read.error();
  SilentRun run;
  run.machine.texts = intro_texts(read.value());
  // The frames just before the opening and the credits give way: the
  // credits start at 700 and take 8 retraces for each of their 14 letters.
  constexpr std::uint64_t credits_done = 700 + 8 * 14;
  struct Frames final : RetraceListener {
    explicit Frames(const VideoDevice& v) : video(v) {}
    void on_retrace(std::uint64_t retrace) override {
      if (retrace == 470 || retrace == credits_done) frames[retrace].assign(video.frame_buffer().data(), video.frame_buffer().data() + 64000);
    }
    const VideoDevice& video;
    std::map<std::uint64_t, std::vector<std::uint8_t>> frames;
  } frames(run.machine.video);
  run.clock.set_listener(&frames);
  run.run();
  ASSERT_EQ(frames.frames.size(), 2u);
  const struct {
    std::uint64_t frame;
    const char* text;
    int x, y;
  } lines[] = {{470, "HAPPY DAY", 124, 40}, {470, "DEAR SAM", 21, 77}, {credits_done, "MADE BY US", 120, 50},
               {credits_done, "AND SAM", 132, 181}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.text);
    const std::vector<std::uint8_t>& f = frames.frames[l.frame];
    int letter_pixels = 0;
    for (int i = 0; l.text[i] != 0; ++i) {
      if (l.text[i] < 'A' || l.text[i] > 'Z') continue;
      const int k = l.text[i] - 'A';
      for (int r = 0; r < 8; ++r) {
        for (int j = 0; j < 8; ++j) {
          const std::uint8_t v = run.machine.text.sheet(static_cast<std::size_t>(r), static_cast<std::size_t>(8 * k + j));
          if (v == 0) continue;
          ++letter_pixels;
          EXPECT_EQ(f[static_cast<std::size_t>(320 * (l.y + r) + l.x + 8 * i + j)], v + 63) << "letter " << i << " row " << r;
        }
      }
    }
    EXPECT_GT(letter_pixels, 0);
  }
  const auto prints = test::events_of(test::trace_events(run.memory.text()), "print");
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[1]["text"], "Joyeux anniversaire Sam \u00e0 toi !\r\n");
}

TEST(TextsTest, every_text_is_drawn_inside_the_screen) {
  auto check = [](const SceneText& t) {
    const std::string s = t.text;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Only A..Z are drawn: a lower-case letter would silently vanish.
      EXPECT_FALSE(s[i] >= 'a' && s[i] <= 'z') << s;
      if (s[i] >= 'A' && s[i] <= 'Z') {
        EXPECT_LE(t.x + 8 * i, 312u) << s;
      }
    }
    EXPECT_LE(t.y, 192u);
  };
  for (const auto& t : default_intro_texts().opening) check(t);
  for (const auto& t : default_intro_texts().credits) check(t);
}

TEST(ConsoleTest, code_page_437_reaches_standard_output_as_utf8_and_the_screen_as_bytes) {
  SilentRun run;
  MemoryFile out;
  FileConsole console(out.file());
  Machine m{run.clock, *run.card, console, run.trace};
  TextScreen& screen = m.video.text_screen();
  screen.clear();
  const std::uint8_t bytes[] = {0x85, 0x82, '\r', '\n', '\a', 'x', '$', 'y'};
  const std::string printed = dos_print(m, bytes);
  EXPECT_EQ(out.text(), "\xC3\xA0\xC3\xA9\r\n\ax");  // à é CR LF BEL x, nothing after '$'
  EXPECT_EQ(printed, out.text());
  EXPECT_EQ(screen.chars[0], 0x85);
  EXPECT_EQ(screen.chars[1], 0x82);
  EXPECT_EQ(screen.chars[TextScreen::columns], 'x');  // CR LF moved to the next row; BEL left no mark
}

}  // namespace
}  // namespace zed
