// The timeline as a whole, the console and the closing message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "intro/machine.hpp"
#include "intro/texts.hpp"
#include "intro/timeline.hpp"
#include "intro/dos_print.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/xmp/sound_card.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

using test::MemoryFile;

struct SilentRun {
  VirtualClock clock;
  std::unique_ptr<SoundCard> card = make_no_card();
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

TEST(TextsTest, closing_message_is_126_bytes_in_three_crlf_lines) {
  const auto m = end_message();
  ASSERT_EQ(m.back(), '$');
  const std::string s(m.begin(), m.end() - 1);
  EXPECT_EQ(s.size(), 126u);
  EXPECT_EQ(s,
            "Voil\x85, le message est pass\x82 :*)\r\n"
            "Bon anniversaire Vima !\r\n"
            "   Gros bisous,   et \x85 l'ann\x82"
            "e prochaine pour une nouvelle intro !\r\n");
}

TEST(TextsTest, every_text_stays_inside_the_screen) {
  auto check = [](const SceneText& t) {
    const std::string s = t.text;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] >= 'A' && s[i] <= 'Z') {
        EXPECT_LE(t.x + 8 * i, 312u) << s;
      }
    }
    EXPECT_LE(t.y, 192u);
  };
  for (const auto& t : opening_texts()) check(t);
  for (const auto& t : credits_texts()) check(t);
  EXPECT_EQ(std::string(credits_texts()[6].text), "FROST VALVES     FENDRO     GRUMPLIN");
  EXPECT_EQ(std::string(credits_texts()[10].text), "        AND ALL OTHERS");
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
