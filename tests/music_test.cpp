// The music: the player's command set over libxmp, the virtual output's
// sound in step with the retraces, the ear of the window's outputs, the
// waits for the song, and our own ZEDORI.MOD, whose timeline a second
// player must read alike.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "intro/machine.hpp"
#include "intro/music.hpp"
#include "intro/timeline.hpp"
#include "music/mod_file.hpp"
#include "platform/desktop/ear_clock.hpp"
#include "platform/desktop/real_clock.hpp"
#include "platform/desktop/sdl_audio.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/headless/virtual_output.hpp"
#include "platform/song/xmp_engine.hpp"
#include "sound/sound_card.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t samples_per_row = 6 * 960;  // speed 6, tempo 125

// A module of `orders` distinct patterns, a note on every row of channel 0,
// speed 6 and tempo 125 on the first row. No Bxx: the song wraps at its end.
std::vector<std::uint8_t> small_module(int orders) {
  mod::Module m;
  mod::Sample square;
  square.name = "square";
  for (int i = 0; i < 32; ++i) square.data.push_back(static_cast<std::int8_t>(i < 16 ? 40 : -40));
  square.volume = 40;
  square.loop_length = 32;
  m.samples.push_back(square);
  for (int p = 0; p < orders; ++p) {
    mod::Pattern pat{};
    for (int r = 0; r < mod::rows; ++r) pat[static_cast<std::size_t>(r)][0] = mod::Cell{12 + (r + p) % 12, 1, 0, 0};
    pat[0][3] = mod::Cell{-1, 0, 0xF, 6};
    pat[0][2] = mod::Cell{-1, 0, 0xF, 125};
    m.patterns.push_back(pat);
    m.orders.push_back(static_cast<std::uint8_t>(p));
  }
  return mod::write(m);
}

// A scratch directory that is also the current directory while it lives,
// since the module is looked for there and nowhere else.
class ScratchDir {
 public:
  ScratchDir() : old_(fs::current_path()) {
    std::string tmpl = (fs::temp_directory_path() / "zedmusicXXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    fs::current_path(dir_);
  }
  ~ScratchDir() {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  [[nodiscard]] fs::path path() const { return dir_; }

 private:
  fs::path old_;
  fs::path dir_;
};

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path our_module() { return fs::path(ZED_BINARY_DIR) / "ZEDORI.MOD"; }

// Collects what the virtual output hands over.
struct CountingSink final : AudioSink {
  std::size_t values = 0;
  std::size_t nonzero = 0;
  void on_audio(std::span<const std::int16_t> s) override {
    values += s.size();
    for (auto v : s) nonzero += v != 0 ? 1u : 0u;
  }
};

// Drives a card from a virtual clock, as the session does.
struct Listener final : RetraceListener {
  SoundCard* card = nullptr;
  void on_retrace(std::uint64_t k) override { card->on_retrace(k); }
};

std::unique_ptr<SoundCard> card_over(std::unique_ptr<AudioOutput> output) {
  return std::make_unique<SoundCard>(std::make_unique<XmpEngine>(), std::move(output));
}

struct CardRig {
  VirtualClock clock;
  VirtualOutput* output = new VirtualOutput(clock);
  std::unique_ptr<SoundCard> card = card_over(std::unique_ptr<AudioOutput>(output));
  Listener listener;
  CardRig() {
    listener.card = card.get();
    clock.set_listener(&listener);
    clock.start();
  }
  void advance(std::uint64_t retraces) {
    for (std::uint64_t i = 0; i < retraces; ++i) clock.wait_next_retrace();
  }
};

TEST(SoundCardTest, commands_give_0_until_init_and_after_shut_down) {
  ScratchDir dir;
  dir.write("ZEDORI.MOD", small_module(3));
  CardRig rig;
  SoundCard& card = *rig.card;
  EXPECT_EQ(card.load("ZEDORI.MOD"), 0) << "no load before init";
  EXPECT_EQ(card.play(1), 0);
  EXPECT_EQ(card.position(0), 0);
  EXPECT_EQ(card.init(0), 0x140);
  EXPECT_EQ(card.position(0), 0) << "loaded nothing yet";
  EXPECT_EQ(card.load("ZEDORI.MOD"), 4);
  rig.advance(100);
  EXPECT_EQ(card.position(0), 0) << "not playing yet";
  EXPECT_EQ(card.play(1), 1);
  EXPECT_EQ(card.position(0), 0) << "nothing heard in the retrace of play";
  rig.advance(200);
  EXPECT_NE(card.position(0), 0);
  EXPECT_EQ(card.shut_down(), 1);
  EXPECT_EQ(card.position(0), 0);
  EXPECT_EQ(card.shut_down(), 0) << "a second shut-down finds nothing to do";
  EXPECT_EQ(card_over(std::make_unique<NoOutput>())->init(0), 0);
}

TEST(SoundCardTest, anything_but_a_readable_module_fails_to_load_without_a_crash) {
  ScratchDir dir;
  std::vector<std::uint8_t> garbage(4000);
  std::uint32_t x = 12345;
  for (auto& b : garbage) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  std::vector<std::uint8_t> truncated = small_module(3);
  truncated.resize(1084 + 100);  // header and order list, then the patterns cut short
  std::vector<std::uint8_t> no_orders = small_module(1);
  no_orders[950] = 0;  // song length 0
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"empty", {}}, {"garbage", garbage}, {"truncated", truncated}, {"no-orders", no_orders}};
  const mode_t umask_before = ::umask(022);
  ::umask(umask_before);
  for (const auto& [name, bytes] : cases) {
    dir.write(name, bytes);
    CardRig rig;
    ASSERT_EQ(rig.card->init(0), 0x140);
    EXPECT_EQ(rig.card->load(name), 0) << name;
    EXPECT_EQ(rig.card->play(1), 0) << name;
    rig.advance(3);
    EXPECT_EQ(rig.card->position(0), 0) << name;
    const mode_t umask_after = ::umask(umask_before);
    EXPECT_EQ(umask_after, umask_before) << name << ": files made later would be private";
  }
  fs::create_directory(dir.path() / "ZEDORI.MOD");
  CardRig rig;
  rig.card->init(0);
  EXPECT_EQ(rig.card->load("ZEDORI.MOD"), 0) << "a directory";
  EXPECT_EQ(rig.card->load("missing.mod"), 0);
}

TEST(SoundCardTest, virtual_card_renders_every_retrace_exactly_and_reports_what_is_heard) {
  ScratchDir dir;
  dir.write("ZEDORI.MOD", small_module(3));
  CardRig rig;
  CountingSink sink;
  rig.output->set_sink(&sink);
  rig.card->init(0);
  rig.card->load("ZEDORI.MOD");
  rig.advance(10);  // retraces 0..10 announced
  rig.card->play(1);
  const std::uint64_t first = 11;  // the song starts with the next retrace
  EXPECT_EQ(sink.nonzero, 0u) << "silence before play";
  // Retraces 11..4000: through all three orders and into the wrap.
  for (std::uint64_t k = first; k <= 4000; ++k) {
    rig.advance(1);
    const std::uint64_t s = samples_before_retrace(k) - samples_before_retrace(first);
    const std::uint64_t row = s / samples_per_row;
    const auto expected = static_cast<MusicPosition>((((row / 64) % 3) << 8) | (row % 64));
    ASSERT_EQ(rig.card->position(0), expected) << "retrace " << k;
    ASSERT_EQ(rig.card->song_ends_heard(), row / (3 * 64)) << "retrace " << k;
  }
  // The sink came after retrace 0 had been announced.
  EXPECT_EQ(sink.values, 2 * (samples_before_retrace(4001) - samples_before_retrace(1))) << "every sample once";
  EXPECT_GT(sink.nonzero, sink.values / 4);
  // 48,000 samples a second at 70.0863 retraces a second: 684 or 685 each,
  // and exactly 48,000 x 359,200 in every 25,175,000 retraces.
  for (std::uint64_t k : {0ull, 1ull, 69ull, 70ull, 123456ull}) {
    const std::uint64_t n = samples_before_retrace(k + 1) - samples_before_retrace(k);
    EXPECT_TRUE(n == 684 || n == 685) << k;
  }
  EXPECT_EQ(samples_before_retrace(25'175'000), 48'000ull * 359'200ull);
  // Rounded down, never to the nearest: retrace 0 holds 684.87 samples' worth.
  const std::pair<std::uint64_t, std::uint64_t> floors[] = {{1, 684}, {2, 1369}, {70, 47'940}, {1007, 689'664}};
  for (const auto& [k, n] : floors) EXPECT_EQ(samples_before_retrace(k), n) << k;
}

// A wait for the song moves the virtual clock on to the moment the next
// row is heard, within the retrace; asking when that is changes nothing,
// and a moment before it still hears the row before.
TEST(SoundCardTest, the_next_row_is_heard_at_its_first_sample_within_the_retrace) {
  ScratchDir dir;
  dir.write("ZEDORI.MOD", small_module(3));
  CardRig rig;
  rig.card->init(0);
  rig.card->load("ZEDORI.MOD");
  rig.card->play(1);
  const std::uint64_t first = samples_before_retrace(1);  // the song starts with retrace 1
  int checked = 0;
  for (std::uint64_t row = 1; row <= 12; ++row) {
    const std::uint64_t at = first + row * samples_per_row;
    while (samples_before_retrace(rig.clock.retrace() + 1) <= at) rig.advance(1);
    const MusicPosition before = rig.card->position(0);
    const double when = rig.card->next_change_ms();
    ASSERT_EQ(rig.card->next_change_ms(), when);
    ASSERT_EQ(rig.card->position(0), before) << "asking changed what is heard";
    ASSERT_EQ(before, static_cast<MusicPosition>(row - 1));
    if (at == samples_before_retrace(rig.clock.retrace())) continue;  // heard at the retrace's start
    EXPECT_DOUBLE_EQ(when, static_cast<double>(at) * 1000.0 / 48000.0) << "row " << row;
    rig.clock.idle(when - 0.001);
    EXPECT_EQ(rig.card->position(0), before) << "row " << row;
    rig.clock.idle(when);
    EXPECT_EQ(rig.card->position(0), static_cast<MusicPosition>(row)) << "row " << row;
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

// The window's card over SDL's dummy output, which pulls samples at the
// device's pace like a real one; and with no usable driver, no card.
TEST(SoundCardTest, sdl_card_follows_the_pulled_sound_and_is_absent_without_a_device) {
  ScratchDir dir;
  dir.write("ZEDORI.MOD", small_module(3));
  RealClock clock(no_stop);
  clock.start();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(card_over(make_sdl_output(clock))->init(0), 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto card = card_over(make_sdl_output(clock));
  ASSERT_EQ(card->init(0), 0x140);
  ASSERT_EQ(card->load("ZEDORI.MOD"), 4);
  EXPECT_EQ(card->position(0), 0);
  const double play_ms = clock.ms();
  card->play(1);
  MusicPosition p = 0;
  while ((p & 0xFFu) < 3 && clock.ms() - play_ms < 5000.0) {
    clock.idle();
    card->on_retrace(clock.retrace());
    p = card->position(0);
  }
  const double heard_ms = clock.ms() - play_ms;
  EXPECT_GE(p & 0xFFu, 3u);
  // Row 3 begins 360 ms into the song; the position moves on with the
  // sound the device pulls. SDL's dummy device takes 512 frames every
  // whole 10 ms, 7 % faster than 48 kHz, hence the margin.
  EXPECT_GE(heard_ms, 360.0 * 0.9);
  card->shut_down();
  EXPECT_EQ(card->position(0), 0);
  unsetenv("SDL_AUDIODRIVER");
}

TEST(EarClockTest, the_ear_trails_the_pulls_by_a_buffer_and_falls_back_to_the_clock_when_they_stop) {
  EarClock ear(512, 48.0);  // 48 frames a millisecond
  ear.reset(0.0);
  EXPECT_FALSE(ear.sounding());
  ear.pulled(0, 512, 0.0);
  EXPECT_LT(ear.heard(5.0), 0.0) << "the first buffer is not heard yet";
  ear.pulled(512, 512, 10.0);
  EXPECT_DOUBLE_EQ(ear.heard(10.0), 0.0);
  EXPECT_DOUBLE_EQ(ear.heard(15.0), 240.0);
  EXPECT_DOUBLE_EQ(ear.heard(40.0), 1023.0) << "never past what was pulled";
  ear.pulled(1024, 512, 41.0);
  EXPECT_DOUBLE_EQ(ear.heard(41.0), 1023.0) << "never backwards";
  EXPECT_DOUBLE_EQ(ear.heard(41.0), 1023.0) << "asking changes nothing";
  // No pull for more than 250 ms: the clock carries on from what was heard.
  ear.check(false, 41.0 + 200.0);
  EXPECT_FALSE(ear.on_clock());
  ear.check(false, 41.0 + 260.0);
  ASSERT_TRUE(ear.on_clock());
  EXPECT_DOUBLE_EQ(ear.heard(41.0 + 260.0 + 100.0), 1535.0 + 4800.0) << "on the clock, past the pulled";
  EXPECT_DOUBLE_EQ(ear.ms_when_heard(1535 + 4800), 41.0 + 260.0 + 100.0);
  // The device pulls again from where the clock has got to; the ear holds
  // until the pulls' estimate passes it.
  ear.pulled(6000, 512, 402.0);
  EXPECT_FALSE(ear.on_clock());
  EXPECT_DOUBLE_EQ(ear.heard(412.0), 1535.0 + 4848.0);
  EXPECT_DOUBLE_EQ(ear.heard(422.0), 6000.0 - 512.0 + 960.0);
  // A device reported gone is left at once.
  ear.check(true, 423.0);
  EXPECT_TRUE(ear.on_clock());
}

TEST(EarClockTest, a_pull_written_in_pieces_never_makes_the_server_lag_shorter) {
  // One pull of 2048 frames at 0 ms whose first sample is heard at 100 ms
  // (a lag of 4800 frames). The output writes it to the server in pieces;
  // the server's latency covers only what it has been given, up to
  // `written`, which is heard at 100 ms + written / 48.
  EarClock ear(2048, 48.0);
  ear.reset(0.0);
  ear.pulled(0, 2048, 0.0);
  const auto answer = [&](double now_ms, double written) {
    ear.held_by_server((100.0 + written / 48.0 - now_ms) * 48.0, now_ms);
  };
  answer(10.0, 1024.0);  // half written: the lag looks 1024 frames short
  EXPECT_NEAR(ear.ms_when_heard(0), 100.0 - 1024.0 / 48.0, 1e-9);
  answer(30.0, 2048.0);  // all written
  answer(32.0, 2048.0);
  EXPECT_NEAR(ear.ms_when_heard(0), 100.0, 1e-9);
  answer(33.0, 0.0);    // an answer from before any piece was written
  answer(35.0, 512.0);  // a quarter written
  EXPECT_NEAR(ear.ms_when_heard(0), 100.0, 1e-9) << "a short answer does not rule";
  ear.held_by_server((100.0 + 2048.0 / 48.0 - 36.0) * 48.0 + 240.0, 36.0);  // 5 ms late on its way
  EXPECT_NEAR(ear.ms_when_heard(0), 100.0, 1e-9) << "nor does one long answer";
  EXPECT_DOUBLE_EQ(ear.heard(110.0), 480.0);
}

TEST(EarClockTest, the_servers_timing_rules_over_the_pulls_until_the_stream_goes) {
  EarClock ear(6144, 48.0);
  ear.reset(0.0);
  ear.pulled(0, 6144, 0.0);  // the stream's first 6144 frames written at 0 ms
  EXPECT_LT(ear.heard(1.0), 0.0) << "nothing heard before the server says so";
  ear.heard_at(480.5, 20.0);  // the server: sample 480.5 is heard at 20 ms
  EXPECT_NEAR(ear.ms_when_heard(960), 20.0 + 479.5 / 48.0, 1e-9);
  EXPECT_DOUBLE_EQ(ear.heard(30.0), 960.5);
  EXPECT_DOUBLE_EQ(ear.heard(200.0), 6143.0) << "never past what was written";
  ear.heard_at(6000.0, 199.0);
  ear.pulled(6144, 2048, 200.0);
  ear.heard_at(5000.0, 201.0);  // an underrun held the sound back
  EXPECT_DOUBLE_EQ(ear.heard(201.0), 6143.0) << "never backwards";
  EXPECT_DOUBLE_EQ(ear.heard(250.0), 5000.0 + 49.0 * 48.0);
  EXPECT_NEAR(ear.ms_when_heard(7352 + 96), 252.0, 1e-9);
  // The stream is gone: the clock carries on from what was heard, and a
  // late answer from the server changes nothing.
  ear.check(true, 260.0);
  ASSERT_TRUE(ear.on_clock());
  ear.heard_at(99999.0, 261.0);
  EXPECT_DOUBLE_EQ(ear.heard(270.0), 5000.0 + 59.0 * 48.0 + 480.0);
}

TEST(EarClockTest, the_sample_heard_counts_back_from_the_end_of_what_was_written) {
  // 6144 samples written; the server says the end is heard in 100 ms.
  EXPECT_DOUBLE_EQ(heard_from_latency(6144, 100'000.0, false, 48.0), 6144.0 - 4800.0);
  EXPECT_DOUBLE_EQ(heard_from_latency(6144, 10.0, false, 48.0), 6144.0 - 0.48);
  EXPECT_LT(heard_from_latency(1000, 100'000.0, false, 48.0), 0.0) << "before the song's first sample";
  // An underrun: the server played on 5 ms past what it was given.
  EXPECT_DOUBLE_EQ(heard_from_latency(6144, 5'000.0, true, 48.0), 6144.0 + 240.0);
}

// A whole run over a card and a module in a scratch directory.
struct MusicRun {
  VirtualClock clock;
  std::unique_ptr<SoundCard> card;
  FileConsole console{nullptr};
  test::MemoryFile memory;
  Trace trace{memory.file(), &clock};
  Listener listener;
  int code = -1;

  // Over the virtual output unless another is given.
  explicit MusicRun(std::unique_ptr<AudioOutput> output = nullptr)
      : card(card_over(output ? std::move(output) : std::make_unique<VirtualOutput>(clock))) {
    listener.card = card.get();
    clock.set_listener(&listener);
  }
  std::vector<nlohmann::json> run() {
    Machine m(clock, *card, console, trace);
    clock.start();
    try {
      code = run_intro(m);
    } catch (const ProcessExit& e) {
      code = e.code;
    }
    return test::trace_events(memory.text());
  }
};

using test::events_of;

TEST(MusicRunTest, missing_or_broken_module_prints_once_and_exits_0_before_any_graphics) {
  for (const bool present : {false, true}) {
    ScratchDir dir;
    if (present) dir.write("ZEDORI.MOD", {'M', '.', 'K', '.'});
    MusicRun run;
    const auto trace = run.run();
    EXPECT_EQ(run.code, 0);
    const auto prints = events_of(trace, "print");
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0]["text"], "Unable to load ZEDORI.MOD...\r\n\a");
    EXPECT_EQ(events_of(trace, "scene").size(), 1u) << "only start-up began";
    const auto music = events_of(trace, "music");
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0]["what"], "stop");
  }
}

TEST(MusicRunTest, no_sound_prints_the_driver_message_once_and_runs_silently) {
  ScratchDir dir;
  dir.write("ZEDORI.MOD", small_module(3));
  MusicRun run(std::make_unique<NoOutput>());
  const auto trace = run.run();
  EXPECT_EQ(run.code, 0);
  const auto prints = events_of(trace, "print");
  ASSERT_EQ(prints.size(), 2u);  // the driver message, then the closing message
  EXPECT_EQ(prints[0]["text"], "Cannot initialize sound driver... Need SB,SBPRO, or GUS...\r\n\a");
  EXPECT_TRUE(events_of(trace, "music").empty());
}

TEST(MusicRunTest, a_song_too_short_for_the_waits_still_plays_the_intro_to_its_end) {
  ScratchDir dir;
  dir.write("ZEDORI.MOD", small_module(3));  // orders 0..2: order 3 and above never come
  MusicRun run;
  const auto trace = run.run();
  EXPECT_EQ(run.code, 0);
  const auto scenes = events_of(trace, "scene");
  ASSERT_EQ(scenes.size(), 9u);
  EXPECT_EQ(scenes.back()["name"], "farewell");
  const auto abandoned = events_of(trace, "wait-abandoned");
  // Date and zedoriay found orders 1 and 2; every later wait gave up.
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {"order-at-least", 3}, {"light", 5}, {"candles", 7}, {"ripple", 11}, {"order-at-least", 5}};
  ASSERT_EQ(abandoned.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(abandoned[i]["wait"], expected[i].first) << i;
    EXPECT_EQ(abandoned[i]["awaited"], expected[i].second) << i;
  }
  // A wait gives up at the second end of the song after it began: after
  // the whole song has been heard once more, and before it ends again.
  const auto scenes_t = [&](std::size_t i) { return scenes[i]["t"].get<unsigned long>(); };
  const unsigned long song = 3ul * 64 * 6 * 960 * 70 / 48000;  // about 1,613 retraces
  EXPECT_GE(scenes_t(4) - scenes_t(3), song);
  EXPECT_LT(scenes_t(4) - scenes_t(3), 2 * song);
  const auto exits = events_of(trace, "exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["code"], 0);
}

TEST(MusicRunTest, scenes_follow_our_song_in_the_retrace_that_first_hears_the_order) {
  ScratchDir dir;
  dir.write("ZEDORI.MOD", read_bytes(our_module()));
  MusicRun run;
  const auto trace = run.run();
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(events_of(trace, "wait-abandoned").empty());
  // The retrace of the first event of a kind with a given field, or -1.
  auto first_t = [&](const char* ev, const char* field, const nlohmann::json& value) -> long {
    for (const auto& e : events_of(trace, ev)) {
      if (e[field] == value) return e["t"].get<long>();
    }
    return -1;
  };
  auto scene_t = [&](const char* name) { return first_t("scene", "name", name); };
  EXPECT_EQ(scene_t("date"), first_t("order", "order", 1));
  EXPECT_EQ(scene_t("zedoriay"), first_t("order", "order", 2) + 75) << "after the fade";
  const auto scenes = events_of(trace, "scene");
  ASSERT_EQ(scenes.size(), 9u);
  // The credits end while the song is still in its last orders: the
  // farewell follows the 1,648 retraces of the credits at once.
  EXPECT_LE(scene_t("farewell") - scene_t("credits"), 1648 + 2);
}

// The (order, row) of every row as a player plays it, through twice the
// song: the row that holds the last sample of each 10 ms block, and the
// block in which each row was first seen.
using Timeline = std::vector<std::pair<MusicPosition, std::uint64_t>>;

Timeline xmp_timeline(const fs::path& file, std::uint64_t frames) {
  XmpEngine engine;
  StampedSong song(engine);
  EXPECT_EQ(engine.load(file.c_str()), 4);
  song.start();
  Timeline t;
  std::vector<std::int16_t> block(2 * 480);
  for (std::uint64_t done = 0; done < frames; done += 480) {
    song.render(block);
    const MusicPosition p = song.heard_at(done + 479).position;
    if (t.empty() || t.back().first != p) t.emplace_back(p, done);
  }
  return t;
}

Timeline openmpt_timeline(const std::vector<std::uint8_t>& bytes, std::uint64_t frames) {
  openmpt_module* m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(m, nullptr);
  Timeline t;
  if (m == nullptr) return t;
  openmpt_module_set_repeat_count(m, -1);
  std::vector<std::int16_t> block(2 * 480);
  for (std::uint64_t done = 0; done < frames; done += 480) {
    openmpt_module_read_interleaved_stereo(m, 48000, 480, block.data());
    const auto p = static_cast<MusicPosition>(((openmpt_module_get_current_order(m) & 0xFF) << 8) |
                                              (openmpt_module_get_current_row(m) & 0xFF));
    if (t.empty() || t.back().first != p) t.emplace_back(p, done);
  }
  openmpt_module_destroy(m);
  return t;
}

TEST(OurModuleTest, is_a_four_channel_protracker_module_that_loops_through_a_jump) {
  const auto b = read_bytes(our_module());
  ASSERT_GT(b.size(), 1084u);
  EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
  const unsigned length = b[950];
  EXPECT_GE(length, 15u);
  EXPECT_EQ(b[951], 0x7F);
  for (int s = 0; s < 31; ++s) {
    const auto* h = &b[20 + 30 * static_cast<std::size_t>(s)];
    EXPECT_GE((h[28] << 8) | h[29], 1) << "repeat length of sample " << s + 1;
    EXPECT_LE(h[25], 64);
  }
  unsigned patterns = 0;
  for (unsigned i = 0; i < 128; ++i) patterns = std::max(patterns, b[952 + i] + 1u);
  bool jump_on_last_row = false;
  for (unsigned p = 0; p < patterns; ++p) {
    for (unsigned r = 0; r < 64; ++r) {
      for (unsigned c = 0; c < 4; ++c) {
        const auto* cell = &b[1084 + ((p * 64 + r) * 4 + c) * 4];
        const unsigned period = ((cell[0] & 0x0Fu) << 8) | cell[1];
        if (period != 0) {
          EXPECT_NE(std::find(mod::periods.begin(), mod::periods.end(), period), mod::periods.end()) << period;
        }
        const unsigned effect = cell[2] & 0x0Fu;
        if (effect == 0xF) {
          EXPECT_NE(cell[3], 0) << "F00 stops some players";
        }
        if (effect == 0xB) {
          EXPECT_EQ(p, b[952 + length - 1]) << "the jump is in the last order's pattern only";
          EXPECT_EQ(r, 63u);
          jump_on_last_row = true;
        }
      }
    }
  }
  EXPECT_TRUE(jump_on_last_row);
}

TEST(OurModuleTest, libopenmpt_plays_the_same_orders_and_rows_at_the_same_moments_as_libxmp) {
  const std::uint64_t frames = 48000ull * 250;  // twice through the song and more
  const Timeline xmp = xmp_timeline(our_module(), frames);
  const Timeline mpt = openmpt_timeline(read_bytes(our_module()), frames);
  ASSERT_GT(xmp.size(), 2000u);
  ASSERT_GE(mpt.size(), xmp.size() - 1);
  for (std::size_t i = 0; i + 1 < xmp.size(); ++i) {
    ASSERT_EQ(mpt[i].first, xmp[i].first) << "row change " << i;
    ASSERT_EQ(mpt[i].second, xmp[i].second) << "row change " << i;
  }
}

TEST(OurModuleTest, orders_last_long_enough_for_their_scenes_and_the_song_loops_to_order_1) {
  const Timeline t = xmp_timeline(our_module(), 48000ull * 250);
  auto first_sample_of = [&t](unsigned order, std::size_t from = 0) {
    for (std::size_t i = from; i < t.size(); ++i) {
      if ((t[i].first >> 8) == order) return i;
    }
    return t.size();
  };
  const std::size_t at11 = first_sample_of(11);
  ASSERT_LT(at11, t.size());
  // After order 11 the song stays at 5 or more for at least 25 s.
  std::size_t i = at11;
  while (i < t.size() && (t[i].first >> 8) >= 5) ++i;
  ASSERT_LT(i, t.size());
  EXPECT_GE(t[i].second - t[at11].second, 25u * 48000u);
  EXPECT_EQ(t[i].first, 0x0100) << "the song loops back to order 1, row 0";
  EXPECT_GE(t[first_sample_of(1)].second, 3u * 48000u) << "order 0 lasts a few seconds";
}

}  // namespace
}  // namespace zed
