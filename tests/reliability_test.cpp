// Hostile modules, interruptions, determinism and leaks: the program reads
// one file from outside and runs for minutes with a user who may do
// anything; whatever happens it ends with exit code 0, on time, cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef ZED_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#endif
#ifdef ZED_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

#include "../fuzz/mod_writer.hpp"
#include "../fuzz/module_exercise.hpp"
#include "live_servers.hpp"
#include "sound/audio_sink.hpp"
#include "media_reader.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

namespace fs = std::filesystem;
using namespace test_mod;

// ---------------------------------------------------------------------------
// Scratch directories and runs of the built program.

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(ZED_BINARY_DIR) / "reliability-scratch" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

const char* const program = ZED_BINARY_DIR "/zedoriay";

using Outcome = test::ProgramRun;

// Runs the program in dir. A run that has not ended after two minutes is
// a hang: it is ended and the code becomes 124.
Outcome run_program(const std::string& args, const fs::path& dir, const std::string& prefix = "") {
  return test::run_zedoriay(args, dir.string(), prefix, 120);
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

constexpr const char* load_message = "Unable to load ZEDORI.MOD...\r\n\a";

// Whether the trace ends with the exit event, code 0.
bool exits_0(const std::string& trace) {
  const auto events = test::trace_events(trace);
  return !events.empty() && events.back()["ev"] == "exit" && events.back()["code"] == 0;
}

// Whether the closing scene began.
bool reaches_farewell(const std::string& trace) {
  for (const auto& e : test::events_of(test::trace_events(trace), "scene")) {
    if (e["n"] == 8 && e["name"] == "farewell") return true;
  }
  return false;
}

// Whether some event is stamped with retrace t.
bool has_event_at(const std::string& trace, std::uint64_t t) {
  for (const auto& e : test::trace_events(trace)) {
    if (e["t"] == t) return true;
  }
  return false;
}

// Retrace at which each scene began, from a trace.
std::map<int, std::uint64_t> scene_starts(const std::string& trace) {
  std::map<int, std::uint64_t> starts;
  for (const auto& e : test::events_of(test::trace_events(trace), "scene")) {
    starts[e["n"].get<int>()] = e["t"].get<std::uint64_t>();
  }
  return starts;
}

// The retrace of the last event of a trace.
std::uint64_t last_retrace(const std::string& trace) {
  const auto events = test::trace_events(trace);
  return events.empty() ? 0 : events.back()["t"].get<std::uint64_t>();
}

// Changes into a directory for the life of the object.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path old_;
};

// ---------------------------------------------------------------------------
// Whatever ZEDORI.MOD holds, the program plays it or refuses it, and exits 0;
// a refusal says why on standard error.

enum class Expect { refused, plays, either };

struct ModuleCase {
  const char* name;
  std::function<void(const fs::path& file)> make;
  Expect expect;
  std::uint16_t channels = 0;  // for modules that play
  const char* why = "";        // for modules refused: the reason given
};

std::string truncated(const ModSpec& m, std::size_t n) { return mod_bytes(m).substr(0, n); }

ModSpec with(std::function<void(ModSpec&)> change) {
  ModSpec m = song_of(3);
  change(m);
  return m;
}

// Every one of the 31 samples claims the longest length a header can
// hold, 131,070 bytes, while the file holds 512 bytes of sample data.
std::string every_sample_long(std::string mod) {
  for (std::size_t i = 0; i < 31; ++i) put16(mod, 20 + i * 30 + 22, 0xFFFF);
  return mod;
}

// A Scream Tracker 3 module of `instruments` looped square-wave samples,
// four channels and twelve orders of one pattern each at speed 1. Every
// pattern starts a note on each channel with the instruments named in
// `named` (1-based, 0 for none), so events may name instruments the
// module does not hold, as some real modules do.
std::string s3m_bytes(unsigned instruments, const std::array<std::uint8_t, 4>& named) {
  auto le16 = [](std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFFu);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFFu);
  };
  auto align16 = [](std::string& b) { b.resize((b.size() + 15u) / 16u * 16u, '\0'); };
  constexpr unsigned orders = 12;
  constexpr unsigned sample_bytes = 64;
  std::string b(0x60, '\0');
  b.replace(0, 8, "RELTEST!");
  b[0x1C] = 0x1A;
  b[0x1D] = 16;  // a Scream Tracker 3 module
  le16(b, 0x20, orders);
  le16(b, 0x22, instruments);
  le16(b, 0x24, orders);
  le16(b, 0x28, 0x1320);  // written by version 3.20
  le16(b, 0x2A, 2);       // unsigned samples
  b.replace(0x2C, 4, "SCRM");
  b[0x30] = 64;                     // global volume
  b[0x31] = 1;                      // speed
  b[0x32] = 125;                    // tempo
  b[0x33] = static_cast<char>(0xB0);  // stereo
  for (unsigned c = 0; c < 32; ++c) b[0x40 + c] = static_cast<char>(c < 4 ? (c % 2 == 0 ? c / 2 : 8 + c / 2) : 0xFF);
  for (unsigned o = 0; o < orders; ++o) b.push_back(static_cast<char>(o));
  const std::size_t pointers = b.size();
  b.resize(pointers + 2u * (instruments + orders), '\0');
  for (unsigned i = 0; i < instruments; ++i) {
    align16(b);
    le16(b, pointers + 2u * i, static_cast<unsigned>(b.size() / 16u));
    std::string ins(0x50, '\0');
    ins[0] = 1;  // a sample
    ins[0x10] = static_cast<char>(sample_bytes);
    ins[0x18] = static_cast<char>(sample_bytes);  // loop end
    ins[0x1C] = 48;
    ins[0x1F] = 1;  // looped
    ins[0x20] = static_cast<char>(8363 & 0xFF);
    ins[0x21] = static_cast<char>(8363 >> 8);
    ins.replace(0x4C, 4, "SCRS");
    b += ins;
  }
  for (unsigned p = 0; p < orders; ++p) {
    align16(b);
    le16(b, pointers + 2u * (instruments + p), static_cast<unsigned>(b.size() / 16u));
    const std::size_t start = b.size();
    b.append(2, '\0');
    for (unsigned c = 0; c < 4; ++c) {
      b.push_back(static_cast<char>(0x20u | c));  // note and instrument follow
      b.push_back(static_cast<char>(0x40u + c));  // C-4, C#4, ...
      b.push_back(static_cast<char>(named[c]));
    }
    b.append(64, '\0');  // the end of each of the 64 rows
    le16(b, start, static_cast<unsigned>(b.size() - start));
  }
  for (unsigned i = 0; i < instruments; ++i) {
    align16(b);
    const auto at = static_cast<unsigned>(b.size() / 16u);
    const std::size_t ins_at = static_cast<std::size_t>(static_cast<unsigned char>(b[pointers + 2u * i]) |
                                                        static_cast<unsigned char>(b[pointers + 2u * i + 1]) << 8) *
                               16u;
    b[ins_at + 0x0D] = static_cast<char>(at >> 16);
    le16(b, ins_at + 0x0E, at & 0xFFFFu);
    for (unsigned k = 0; k < sample_bytes; ++k) b.push_back(static_cast<char>((k & 8u) ? 0xC0 : 0x40));
  }
  return b;
}

std::vector<ModuleCase> module_cases() {
  auto bytes = [](std::string b) { return [b](const fs::path& f) { write_file(f, b); }; };
  const std::size_t header = 1084;
  const std::size_t patterns_end = header + 3 * 1024;
  return {
      {"empty_file", bytes(""), Expect::refused, 0, "an empty file"},
      {"one_byte", bytes("M"), Expect::refused, 0, "not a module libxmp can read"},
      {"header_cut_short", bytes(truncated(song_of(3), 700)), Expect::refused, 0, "not a module libxmp can read"},
      {"header_without_patterns", bytes(truncated(song_of(3), header)), Expect::refused, 0,
       "a damaged module that libxmp cannot load"},
      {"patterns_cut_short", bytes(truncated(song_of(3), header + 1500)), Expect::refused, 0,
       "a damaged module that libxmp cannot load"},
      {"sample_data_cut_short", bytes(truncated(song_of(3), patterns_end + 100)), Expect::either, 4},
      {"wrong_signature", bytes(mod_bytes(with([](ModSpec& m) { m.signature = "Z!Q?"; }))), Expect::either, 4},
      {"song_length_0", bytes(mod_bytes(with([](ModSpec& m) { m.song_length = 0; }))), Expect::either, 4},
      {"song_length_200", bytes(mod_bytes(with([](ModSpec& m) { m.song_length = 200; }))), Expect::either, 4},
      {"orders_name_missing_patterns",
       bytes(mod_bytes(with([](ModSpec& m) {
         m.orders = {0, 1, 2, 99, 127};
         m.patterns = 3;
       }))),
       Expect::either, 4},
      {"sample_lengths_past_the_end", bytes(every_sample_long(mod_bytes(song_of(3)))), Expect::either, 4},
      // The loop-inverting effect writes into the sample it plays, here
      // samples whose data the file does not hold.
      {"invert_loop_on_samples_without_data",
       bytes(every_sample_long(mod_bytes(with([](ModSpec& m) {
         m.samples_used = 6;
         m.loop_start = 0x100;
         m.loop_words = 0x400;
         for (std::uint8_t c = 0; c < 4; ++c) {
           m.notes.push_back({0, 1, c, static_cast<std::uint8_t>(2 + c), 428, 0x0E, 0xF5});
           m.notes.push_back({1, 0, c, static_cast<std::uint8_t>(3 + c), 214, 0x0E, 0xFF});
         }
       })))),
       Expect::plays, 4},
      {"loop_past_the_sample",
       bytes(mod_bytes(with([](ModSpec& m) {
         m.loop_start = 0xFFF0;
         m.loop_words = 0xFFFF;
       }))),
       Expect::plays, 4},
      {"hostile_effects",
       bytes(mod_bytes(with([](ModSpec& m) {
         m.notes = {{0, 1, 1, 31, 0xFFF, 0x0B, 0xFF}, {1, 2, 2, 0, 0, 0x0D, 0x99}, {1, 3, 3, 0, 0, 0x0E, 0x6F},
                    {2, 4, 0, 0, 0, 0x0F, 0x00}, {2, 5, 1, 0, 0, 0x0E, 0xEF}, {2, 6, 2, 17, 1, 0x09, 0xFF}};
       }))),
       Expect::plays, 4},
      {"eight_channels", bytes(mod_bytes(with([](ModSpec& m) { m.channels = 8; }))), Expect::plays, 8},
      {"fifteen_instruments", bytes(mod_bytes(with([](ModSpec& m) { m.fifteen_instruments = true; }))),
       Expect::plays, 4},
      // A tracker ignores an instrument number that names no instrument;
      // such modules exist and play.
      {"s3m_events_name_instruments_it_does_not_hold", bytes(s3m_bytes(22, {1, 32, 126, 22})), Expect::plays, 4},
      {"directory", [](const fs::path& f) { fs::create_directory(f); }, Expect::refused, 0, "Is a directory"},
      {"dangling_symlink", [](const fs::path& f) { fs::create_symlink("nowhere/ZEDORI.MOD", f); }, Expect::refused, 0,
       "No such file or directory"},
      // Files that would block or never end if they were simply read.
      {"named_pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, Expect::refused, 0,
       "not a regular file"},
      {"symlink_to_dev_zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, Expect::refused, 0,
       "not a regular file"},
      {"sparse_file_of_4_gib",
       [](const fs::path& f) {
         write_file(f, mod_bytes(song_of(3)));
         fs::resize_file(f, std::uintmax_t{4} << 30);
       },
       Expect::refused, 0, "larger than 16 MiB, far more than a module of this kind holds"},
  };
}

TEST(HostileModuleTest, every_module_plays_or_is_refused_and_the_run_exits_0) {
  for (const ModuleCase& c : module_cases()) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch(std::string("module-") + c.name);
    c.make(dir / "ZEDORI.MOD");
    ModuleExercise e;
    {
      InDirectory in(dir);
      e = exercise_module(600);
    }
    if (c.expect == Expect::refused) {
      EXPECT_EQ(e.channels, 0u);
    } else if (c.expect == Expect::plays || e.channels != 0) {
      EXPECT_EQ(e.channels, c.channels);
    }

    if (e.channels == 0) {
      const Outcome o = run_program("--headless", dir);
      EXPECT_EQ(o.code, 0);
      EXPECT_EQ(o.out, load_message);
      // The reason, in one line, for the user or a script.
      if (c.expect == Expect::refused) {
        EXPECT_EQ(o.err, std::string("zedoriay: ZEDORI.MOD: ") + c.why + "\n");
      } else {
        EXPECT_TRUE(o.err.starts_with("zedoriay: ZEDORI.MOD: ")) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      }
    } else {
      const Outcome o = run_program("--headless --trace -", dir);
      EXPECT_EQ(o.code, 0);
      EXPECT_TRUE(reaches_farewell(o.out));
      EXPECT_TRUE(exits_0(o.out));
      EXPECT_EQ(o.err, "");
    }
  }
}

// Permission bits do not stop root, so as root the program runs as the
// unprivileged user "nobody" for this case.
TEST(HostileModuleTest, unreadable_module_is_refused) {
  const fs::path dir = scratch("module-unreadable");
  write_file(dir / "ZEDORI.MOD", mod_bytes(song_of(3)));
  fs::permissions(dir / "ZEDORI.MOD", fs::perms::none);
  std::string prefix;
  if (geteuid() == 0) {
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0) {
      GTEST_SKIP() << "running as root and cannot drop privileges with setpriv: permission bits cannot be tested";
    }
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  } else {
    InDirectory in(dir);
    EXPECT_EQ(exercise_module(10).channels, 0u);
  }
  const Outcome o = run_program("--headless", dir, prefix);
  ASSERT_NE(o.code, 126) << "the program cannot be run as nobody: " << o.err;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, load_message);
  EXPECT_EQ(o.err, "zedoriay: ZEDORI.MOD: Permission denied\n");
}

// Every input the fuzzer ever found a fault with stays here and must load
// (or be refused) and play cleanly.
TEST(HostileModuleTest, fuzzer_findings_load_and_play_cleanly) {
  const fs::path findings = fs::path(ZED_TEST_DATA) / "fuzz";
  std::vector<fs::path> files;
  if (fs::is_directory(findings)) {
    for (const auto& entry : fs::directory_iterator(findings)) {
      if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
    }
  }
  if (files.empty()) GTEST_SKIP() << "no fuzzer findings kept";
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    const fs::path dir = scratch("fuzz-finding");
    fs::copy_file(f, dir / "ZEDORI.MOD");
    // The whole program first: a crash there is a plain failure, while in
    // this process it would end every test.
    const Outcome o = run_program("--headless --trace - --quit-at 3000", dir);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(exits_0(o.out));
    if (o.code != 0) continue;
    InDirectory in(dir);
    exercise_module(2000);
  }
}

// ---------------------------------------------------------------------------
// Songs that never reach an awaited order: each wait gives up once the song
// has been heard passing its end twice, and the intro plays to its end.

// The waits given up in a trace, as "wait:awaited" in order.
std::vector<std::string> abandoned_waits(const std::string& trace) {
  std::vector<std::string> waits;
  for (const auto& e : test::events_of(test::trace_events(trace), "wait-abandoned")) {
    waits.push_back(e["wait"].get<std::string>() + ":" + std::to_string(e["awaited"].get<unsigned>()));
  }
  return waits;
}

Outcome run_with_module(const std::string& name, const ModSpec& song, const std::string& args) {
  const fs::path dir = scratch(name);
  write_file(dir / "ZEDORI.MOD", mod_bytes(song));
  return run_program(args, dir);
}

TEST(SongWaitTest, songs_that_miss_awaited_orders_still_play_the_intro_to_its_end) {
  ModSpec skips_5 = song_of(12);
  skips_5.notes = {{4, 32, 2, 0, 0, 0x0B, 0x06}};
  ModSpec loops_before_5 = song_of(12);
  loops_before_5.notes = {{3, 63, 2, 0, 0, 0x0B, 0x01}};
  const struct {
    const char* name;
    ModSpec song;
    std::vector<std::string> abandoned;
  } cases[] = {
      {"one_order",
       song_of(1),
       {"order-equal:1", "order-at-least:2", "order-at-least:3", "light:5", "candles:7", "ripple:11",
        "order-at-least:5"}},
      {"three_orders", song_of(3), {"order-at-least:3", "light:5", "candles:7", "ripple:11", "order-at-least:5"}},
      {"jump_skips_order_5", skips_5, {"light:5"}},
      // 0 1 2 3 1 2 3 ...: order 3 comes, 5 and above never do.
      {"loop_back_before_order_5", loops_before_5, {"light:5", "candles:7", "ripple:11", "order-at-least:5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run_with_module(std::string("never-") + c.name, c.song, "--headless --trace -");
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(reaches_farewell(o.out));
    EXPECT_TRUE(exits_0(o.out));
    EXPECT_EQ(abandoned_waits(o.out), c.abandoned);
  }
}

// A 3 KB module can make one pass of its song last 41 minutes (speed 31,
// 32 BPM, every row delayed 15 times). The waits follow it as it is heard:
// well past any time limit the intro still waits for order 1, and the
// user can end the run at any moment.
TEST(SongWaitTest, a_song_that_crawls_is_followed_until_the_user_ends_the_run) {
  ModSpec slow = song_of(1);
  slow.speed = 0x1F;
  for (std::uint8_t row = 0; row < 64; ++row) {
    slow.notes.push_back({0, row, 1, 0, 0, 0x0F, 0x1F});
    slow.notes.push_back({0, row, 2, 0, 0, 0x0F, 0x20});
    slow.notes.push_back({0, row, 3, 0, 0, 0x0E, 0xEF});
  }
  // Ten minutes of the retrace clock, far beyond a whole run with the
  // composed song (about 8,300 retraces).
  const std::uint64_t ten_minutes = 10u * 60u * 70u;
  const Outcome o = run_with_module("slow-song", slow, "--headless --trace - --quit-at " + std::to_string(ten_minutes));
  EXPECT_EQ(o.code, 0);
  const auto events = test::trace_events(o.out);
  EXPECT_TRUE(test::events_of(events, "wait-abandoned").empty());
  const auto scenes = test::events_of(events, "scene");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.back()["name"], "opening");
  EXPECT_EQ(events.back()["ev"], "exit");
  EXPECT_EQ(events.back()["t"], ten_minutes);
}

// A valid song that is merely slow: 12 orders at speed 31, 39.7 s per
// pattern. Every wait is met, none given up, and every scene starts
// within 3 retraces of the moment its order is first heard (plus the fade
// that comes between where there is one).
TEST(SongWaitTest, a_slow_valid_song_meets_every_wait_on_time) {
  ModSpec slow = song_of(12);
  slow.speed = 31;
  const Outcome o = run_with_module("slow-valid-song", slow, "--headless --trace -");
  EXPECT_EQ(o.code, 0);
  const auto events = test::trace_events(o.out);
  EXPECT_TRUE(test::events_of(events, "wait-abandoned").empty()) << o.out;

  // Order k is first heard k patterns of 64 rows x 31 ticks x 960 samples
  // (20 ms) from the song's start, the retrace after the one in which play
  // was called. A song wait notices it within the retrace in which it is
  // heard; a scene loop tests once per retrace, at its start, so notices it
  // at the first retrace whose first sample lies at or after it.
  const auto music = test::events_of(events, "music");
  ASSERT_FALSE(music.empty());
  ASSERT_EQ(music[0]["what"], "start");
  const std::uint64_t song_start = music[0]["t"].get<std::uint64_t>() + 1;
  auto noticed = [&](std::uint64_t order, bool by_song_wait) {
    const std::uint64_t sample = order * 64u * 31u * 960u;
    std::uint64_t r = song_start;
    while (samples_before_retrace(r) - samples_before_retrace(song_start) < sample) ++r;
    const bool heard_within_previous = samples_before_retrace(r) - samples_before_retrace(song_start) > sample;
    return by_song_wait && heard_within_previous ? r - 1 : r;
  };
  std::map<std::string, std::uint64_t> started;
  for (const auto& e : test::events_of(events, "scene")) started[e["name"]] = e["t"].get<std::uint64_t>();
  const struct {
    const char* scene;
    std::uint64_t order;
    std::uint64_t fade;  // retraces of the fade between the wait and the scene
    bool by_song_wait;   // else by a scene loop
  } cues[] = {
      {"date", 1, 0, true},  {"zedoriay", 2, 75, true}, {"light", 3, 75, true},
      {"cake", 5, 75, false}, {"ripple", 7, 1, false},   {"credits", 11, 75, false},
  };
  for (const auto& c : cues) {
    SCOPED_TRACE(c.scene);
    ASSERT_TRUE(started.count(c.scene));
    const std::uint64_t due = noticed(c.order, c.by_song_wait) + c.fade;
    EXPECT_GE(started[c.scene], due);
    EXPECT_LE(started[c.scene], due + 3);
  }
}

// ---------------------------------------------------------------------------
// Whole runs with music: the composed module when the build made one,
// else a twelve-order song of our own.

// Each test has a directory of its own: ctest runs them side by side.
fs::path music_dir(const std::string& test) {
  const fs::path dir = scratch("music-" + test);
  const fs::path composed = fs::path(ZED_BINARY_DIR) / "ZEDORI.MOD";
  if (fs::is_regular_file(composed)) {
    fs::copy_file(composed, dir / "ZEDORI.MOD");
  } else {
    write_file(dir / "ZEDORI.MOD", mod_bytes(song_of(12)));
  }
  return dir;
}

// Retraces of every event of a given kind ("order", "music", ...).
std::vector<std::uint64_t> event_retraces(const std::string& trace, const std::string& ev) {
  std::vector<std::uint64_t> ts;
  for (const auto& e : test::events_of(test::trace_events(trace), ev)) ts.push_back(e["t"].get<std::uint64_t>());
  return ts;
}

// The trace lines from the first that contains `from` up to (not
// including) the first that contains `to`.
std::string trace_between(const std::string& trace, const std::string& from, const std::string& to) {
  const std::size_t a = trace.find(from);
  const std::size_t b = trace.find(to);
  if (a == std::string::npos || b == std::string::npos || b < a) return {};
  const std::size_t first = trace.rfind('\n', a);
  return trace.substr(first == std::string::npos ? 0 : first + 1, trace.rfind('\n', b) - first);
}

constexpr const char* opening_starts = "\"ev\":\"scene\",\"n\":1,";
constexpr const char* candles_start = "\"ev\":\"scene\",\"n\":5,";

TEST(InterruptionTest, quit_at_any_moment_of_a_run_with_music_exits_0_at_once) {
  const fs::path dir = music_dir("quit-at");
  const Outcome whole = run_program("--headless --trace -", dir);
  ASSERT_TRUE(exits_0(whole.out));
  const auto starts = scene_starts(whole.out);
  ASSERT_EQ(starts.size(), 9u);
  const std::uint64_t end = last_retrace(whole.out);

  // Every scene at its first, second, middle and last retrace; every
  // change of order (where a music wait ends) and 37 retraces later (in
  // the middle of a fade when one follows the wait).
  std::vector<std::uint64_t> moments = {0, 1, end - 1};
  for (auto it = starts.begin(); it != starts.end(); ++it) {
    const auto next = std::next(it);
    const std::uint64_t last = next == starts.end() ? end : next->second;
    for (std::uint64_t t : {it->second, it->second + 1, (it->second + last) / 2, last - 1}) moments.push_back(t);
  }
  for (std::uint64_t t : event_retraces(whole.out, "order")) {
    moments.push_back(t);
    moments.push_back(t + 37);
  }
  for (std::uint64_t t : event_retraces(whole.out, "music")) moments.push_back(t);
  std::sort(moments.begin(), moments.end());
  moments.erase(std::unique(moments.begin(), moments.end()), moments.end());

  for (std::uint64_t q : moments) {
    if (q >= end) continue;
    SCOPED_TRACE("--quit-at " + std::to_string(q));
    const Outcome o = run_program("--headless --trace - --quit-at " + std::to_string(q), dir);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(has_event_at(o.out, q)) << "the run ended before it was asked to";
    EXPECT_TRUE(exits_0(o.out));
    EXPECT_EQ(last_retrace(o.out), q) << "the run went on after it was asked to end";
  }
}

// Esc is the last scan code on the keyboard port until another key event
// replaces it, and no event is lost to the one read per frame of both
// effect scenes.
TEST(EscapeTest, esc_ends_candles_and_water_only_while_it_is_the_last_scan_code) {
  const fs::path dir = music_dir("escape");
  const Outcome ref = run_program("--headless --trace-frames --trace -", dir);
  const auto r = scene_starts(ref.out);
  ASSERT_EQ(r.size(), 9u);
  const std::uint64_t candles = r.at(5);
  const std::uint64_t mid_candles = candles + (r.at(6) - candles) / 2;
  // The text screen shows the command line; from the opening words to the
  // candles every frame must be the same as without keys.
  const std::string before_candles = trace_between(ref.out, opening_starts, candles_start);
  ASSERT_NE(before_candles, "");
  // One candle frame, then the retrace that follows the scene.
  const std::uint64_t candles_one_frame = 2;

  const struct {
    const char* name;
    std::string keys;
    std::uint64_t candles_length;  // 0: as without keys
    bool ripple_cut;
  } cases[] = {
      {"pressed_long_before_then_another_key", "--key 100:1 --key 200:0x39", 0, false},
      {"pressed_long_before_and_held", "--key 100:1", candles_one_frame, true},
      {"held_from_the_candles_into_the_water", "--key " + std::to_string(candles) + ":1", candles_one_frame, true},
      {"pressed_and_released_during_the_candles",
       "--key " + std::to_string(mid_candles) + ":1 --key " + std::to_string(mid_candles + 1) + ":0x81",
       mid_candles + 1 - candles, false},
      // Both events come at the start of one retrace; the scene's one read
      // in that retrace still sees the press.
      {"tapped_within_one_retrace_during_the_candles",
       "--key " + std::to_string(mid_candles) + ":1 --key " + std::to_string(mid_candles) + ":0x81",
       mid_candles + 1 - candles, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run_program("--headless --trace-frames --trace - " + c.keys, dir);
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(exits_0(o.out));
    const auto s = scene_starts(o.out);
    ASSERT_EQ(s.size(), 9u);
    // Nothing before the candles depends on the keyboard: same frames.
    EXPECT_TRUE(trace_between(o.out, opening_starts, candles_start) == before_candles);
    EXPECT_EQ(s.at(6) - s.at(5), c.candles_length != 0 ? c.candles_length : r.at(6) - r.at(5));
    if (c.ripple_cut) {
      // One water frame (one retrace), then the 75-retrace fade.
      EXPECT_EQ(s.at(7) - s.at(6), 1u + 75u);
    } else {
      // The water runs until the song reaches its order, as without keys.
      EXPECT_EQ(s.at(7), r.at(7));
    }
  }
}

TEST(DeterminismTest, runs_with_music_give_identical_frame_traces_on_one_core_or_many) {
  const fs::path dir = music_dir("determinism");
  const Outcome many = run_program("--headless --trace-frames --trace -", dir);
  const Outcome one = run_program("--headless --trace-frames --trace -", dir, "taskset -c 0");
  EXPECT_EQ(many.code, 0);
  EXPECT_TRUE(exits_0(many.out));
  EXPECT_TRUE(!test::events_of(test::trace_events(many.out), "order").empty());
  EXPECT_TRUE(one.out == many.out) << "the frame traces differ";
}

// Waits until the trace holds `marker`; false after `seconds`.
bool wait_for_trace(const fs::path& trace, const std::string& marker, int seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!contains(read_file(trace), marker)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// ---------------------------------------------------------------------------
// The program's own edges: displays, outputs, signals. Each case ends with
// its exit code (2 for misuse, 1 for what the program cannot do), its one
// line on standard error, and the files it leaves.

// A display number at which no X server listens.
std::string silent_display() {
  for (int n = 1999;; ++n) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
  }
}

struct EdgeCase {
  const char* name;
  std::string prefix;  // before the program: environment, timeout
  std::string args;
  int code;
  std::string err;  // standard error, exactly (or how it begins, with err_prefix)
  std::vector<std::string> present = {};  // files in the directory afterwards
  std::vector<std::string> absent = {};
  std::function<void(const fs::path& dir)> setup = {};
  std::function<void(const fs::path& dir, const Outcome& o)> check = {};
  bool err_prefix = false;
};

// The temporary files in a directory: every name the program writes under
// before it is complete begins with a dot.
std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) found.push_back(name);
  }
  return found;
}

void run_edge_cases(const std::vector<EdgeCase>& cases) {
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = music_dir(std::string("edge-") + c.name);
    if (c.setup) c.setup(dir);
    const Outcome o = run_program(c.args, dir, c.prefix);
    EXPECT_EQ(o.code, c.code);
    if (c.err_prefix) {
      EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
    } else {
      EXPECT_EQ(o.err, c.err);
    }
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
    for (const std::string& f : c.present) EXPECT_TRUE(fs::exists(fs::symlink_status(dir / f))) << f << " is missing";
    for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(fs::symlink_status(dir / f))) << f << " was left";
    if (c.check) c.check(dir, o);
  }
}

constexpr const char* use_headless = "; use --headless to run without a window, or --record FILE.mp4 to record\n";

TEST(EdgeTest, a_window_run_without_a_display_says_so_and_exits_1) {
  const std::string nobody = silent_display();
  run_edge_cases({
      {"no_display", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--no-sound --trace t.jsonl", 1,
       std::string("zedoriay: cannot open a window: there is no display (DISPLAY is not set)") + use_headless, {},
       {"t.jsonl"}},
      {"display_without_a_server", "env -u SDL_VIDEODRIVER DISPLAY=" + nobody, "--no-sound", 1,
       "zedoriay: cannot open a window: no X server answers at DISPLAY=" + nobody + use_headless},
      // The drivers that show nothing are there for those who ask for them.
      // (The offscreen driver loads EGL, whose libraries keep memory that
      // a sanitizer build's leak check would count.)
      {"offscreen_when_asked", "env SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 DISPLAY=" + nobody, "--no-sound --quit-at 20 --trace t.jsonl",
       0, "", {"t.jsonl"}, {}, {},
       [](const fs::path& dir, const Outcome&) { EXPECT_TRUE(exits_0(read_file(dir / "t.jsonl"))); }},
      {"check_window_without_display", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--check-window", 1,
       "zedoriay: cannot open a window: there is no display (DISPLAY is not set)\n"},
      {"check_window_at_a_display_without_a_server", "env -u SDL_VIDEODRIVER DISPLAY=" + nobody, "--check-window", 1,
       "zedoriay: cannot open a window: no X server answers at DISPLAY=" + nobody + "\n"},
  });
}

// bash with a limit on the size of any file it writes, as on a full disk:
// a write past it fails with "File too large".
std::string file_size_limit(int kib) {
  return "bash -c 'ulimit -f " + std::to_string(kib) + "; trap \"\" XFSZ; exec \"$0\" \"$@\"'";
}

// Every line of a trace is whole: an event from its brace to its brace.
void expect_whole_lines(const std::string& trace) {
  EXPECT_FALSE(trace.empty());
  EXPECT_TRUE(trace.ends_with("\n"));
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) EXPECT_TRUE(line.starts_with("{\"t\":") && line.ends_with("}")) << line;
}

constexpr const char* precious = "precious\n";

void expect_unchanged(const fs::path& file, const std::string& bytes) { EXPECT_EQ(read_file(file), bytes) << file; }

TEST(EdgeTest, outputs_that_cannot_be_written_say_why_and_exit_1) {
  const std::string long_name = std::string(244, 's') + ".png";
  run_edge_cases({
      {"trace_to_a_full_device", "", "--headless --no-sound --trace /dev/full", 1,
       "zedoriay: cannot write the trace file /dev/full: No space left on device\n"},
      // The trace stops at the first write that fails and keeps every
      // whole line before it.
      {"trace_on_a_full_disk", file_size_limit(16), "--headless --no-sound --trace-frames --trace t.jsonl", 1,
       "zedoriay: cannot write the trace file t.jsonl: File too large\n", {"t.jsonl"}, {}, {},
       [](const fs::path& dir, const Outcome&) {
         const std::string trace = read_file(dir / "t.jsonl");
         expect_whole_lines(trace);
         EXPECT_LE(trace.size(), 16u * 1024u);
       }},
      {"trace_in_a_missing_directory", "", "--headless --no-sound --trace no/t.jsonl", 1,
       "zedoriay: cannot write the trace file no/t.jsonl: No such file or directory\n"},
      // A snapshot takes its name only when complete: the file there stays.
      {"snapshot_on_a_full_disk", file_size_limit(1), "--headless --no-sound --snapshot 10:s.png", 1,
       "zedoriay: cannot write s.png: File too large\n", {"s.png"}, {},
       [](const fs::path& dir) { write_file(dir / "s.png", "precious\n"); },
       [](const fs::path& dir, const Outcome&) { expect_unchanged(dir / "s.png", "precious\n"); }},
      {"snapshot_of_a_retrace_never_reached", "", "--headless --no-sound --snapshot 99999:late.png", 1,
       "zedoriay: no snapshot late.png: the run ended before retrace 99999\n", {}, {"late.png"}},
      {"recording_on_a_full_disk", file_size_limit(64), "--record r.mp4 --quit-at 600", 1,
       "zedoriay: cannot write r.mp4: File too large\n", {}, {"r.mp4", "r.partial.mp4"}},
      // Its temporary name is no longer than the name itself.
      {"snapshot_of_a_248_character_name", "", "--headless --no-sound --snapshot 10:" + long_name, 0, "", {long_name}},
  });
}

TEST(EdgeTest, outputs_that_would_destroy_the_module_or_each_other_are_refused_with_exit_2) {
  const std::string module = read_file(music_dir("edge-module") / "ZEDORI.MOD");
  const auto module_unchanged = [module](const fs::path& dir, const Outcome&) {
    expect_unchanged(dir / "ZEDORI.MOD", module);
  };
  run_edge_cases({
      {"trace_names_the_module", "", "--headless --trace ZEDORI.MOD", 2,
       "zedoriay: --trace ZEDORI.MOD names the module ZEDORI.MOD, which it would overwrite\n", {}, {}, {},
       module_unchanged},
      {"snapshot_names_the_module_through_a_link", "", "--headless --snapshot 0:link.png", 2,
       "zedoriay: --snapshot 0:link.png names the module ZEDORI.MOD, which it would overwrite\n", {}, {},
       [](const fs::path& dir) { fs::create_symlink("ZEDORI.MOD", dir / "link.png"); }, module_unchanged},
      {"recording_names_the_module_through_a_hard_link", "", "--record m.mp4", 2,
       "zedoriay: --record m.mp4 names the module ZEDORI.MOD, which it would overwrite\n", {}, {},
       [](const fs::path& dir) { fs::create_hard_link(dir / "ZEDORI.MOD", dir / "m.mp4"); }, module_unchanged},
      {"trace_and_snapshot_name_one_file", "", "--headless --snapshot 5:a.png --trace ./a.png", 2,
       "zedoriay: --trace ./a.png and --snapshot 5:a.png name the same file\n", {}, {"a.png"}},
      {"two_snapshots_name_one_file", "", "--headless --snapshot 5:a.png --snapshot 9:a.png", 2,
       "zedoriay: --snapshot 5:a.png and --snapshot 9:a.png name the same file\n", {}, {"a.png"}},
      // These would block for ever, or could not take the finished file.
      {"snapshot_to_a_named_pipe", "", "--headless --snapshot 10:s.png", 2,
       "zedoriay: --snapshot 10:s.png: s.png is a named pipe, not a file it can write\n", {}, {},
       [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "s.png").c_str(), 0644), 0); }},
      {"recording_to_a_device", "", "--record d.mp4", 2,
       "zedoriay: --record d.mp4: d.mp4 is a device, not a file it can write\n", {}, {},
       [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / "d.mp4"); }},
      {"recording_to_a_directory", "", "--record v.mkv", 2,
       "zedoriay: --record v.mkv: v.mkv is a directory, not a file it can write\n", {}, {},
       [](const fs::path& dir) { fs::create_directory(dir / "v.mkv"); }},
      {"recording_of_another_kind", "", "--record out.avi", 2,
       "zedoriay: --record needs a file name ending in .mp4 (H.264) or .mkv (lossless)\nusage:", {}, {"out.avi"}, {},
       {}, true},
      // What a user plainly means stays possible; a pipe nobody reads is said.
      {"trace_to_a_named_pipe_without_a_reader", "", "--headless --no-sound --trace t.fifo", 1,
       "zedoriay: cannot write the trace file t.fifo: no program reads from this named pipe\n", {}, {},
       [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "t.fifo").c_str(), 0644), 0); }},
      {"trace_to_standard_output_by_its_device", "", "--headless --no-sound --trace /dev/stdout", 0, "", {}, {}, {},
       [](const fs::path&, const Outcome& o) { EXPECT_TRUE(exits_0(o.out)); }},
  });
}

// The program started with one of its standard descriptors closed: no
// file it opens takes that number, so nothing meant for the terminal
// lands in the trace.
TEST(EdgeTest, closed_standard_descriptors_never_become_an_output) {
  const auto whole_trace = [](const fs::path& dir, const Outcome&) { expect_whole_lines(read_file(dir / "t.jsonl")); };
  run_edge_cases({
      {"standard_output_closed", "bash -c 'exec \"$0\" \"$@\" >&-'", "--headless --no-sound --trace t.jsonl", 0, "",
       {"t.jsonl"}, {}, {},
       [](const fs::path& dir, const Outcome&) {
         expect_whole_lines(read_file(dir / "t.jsonl"));
         EXPECT_TRUE(exits_0(read_file(dir / "t.jsonl")));
       }},
      {"standard_error_closed", "bash -c 'exec \"$0\" \"$@\" 2>&-'",
       "--headless --no-sound --trace t.jsonl --snapshot 99999:late.png", 1, "", {"t.jsonl"}, {"late.png"}, {},
       whole_trace},
      {"standard_input_closed", "bash -c 'exec \"$0\" \"$@\" <&-'", "--headless --no-sound --trace t.jsonl --quit-at 50",
       0, "", {"t.jsonl"}, {}, {}, whole_trace},
  });
}

void expect_playable(const fs::path& file, std::uint64_t frames);

bool is_png(const fs::path& file) { return read_file(file).starts_with("\x89PNG"); }

// A file that is read-only stays; a name that is a symbolic link is
// written through, as cp does, and stays a link.
TEST(EdgeTest, read_only_outputs_are_kept_and_links_are_written_through) {
  const auto read_only = [](const char* name) {
    return [name](const fs::path& dir) {
      write_file(dir / name, precious);
      fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
  };
  const auto unchanged = [](const char* name) {
    return [name](const fs::path& dir, const Outcome&) { expect_unchanged(dir / name, precious); };
  };
  const auto link_to = [](const char* link, const char* target, bool target_exists) {
    return [=](const fs::path& dir) {
      if (target_exists) write_file(dir / target, precious);
      fs::create_symlink(target, dir / link);
    };
  };
  const auto still_a_link = [](const char* link, const char* target, bool png) {
    return [=](const fs::path& dir, const Outcome&) {
      EXPECT_TRUE(fs::is_symlink(dir / link));
      EXPECT_EQ(fs::read_symlink(dir / link), target);
      if (png) {
        EXPECT_TRUE(is_png(dir / target));
      } else {
        EXPECT_TRUE(exits_0(read_file(dir / target)));
      }
    };
  };
  run_edge_cases({
      {"read_only_snapshot", "", "--headless --no-sound --snapshot 10:s.png", 1,
       "zedoriay: cannot write s.png: it is read-only\n", {"s.png"}, {}, read_only("s.png"), unchanged("s.png")},
      {"read_only_trace", "", "--headless --no-sound --trace t.jsonl", 1,
       "zedoriay: cannot write t.jsonl: it is read-only\n", {"t.jsonl"}, {}, read_only("t.jsonl"), unchanged("t.jsonl")},
      {"read_only_recording", "", "--record r.mkv --quit-at 5", 1, "zedoriay: cannot write r.mkv: it is read-only\n",
       {"r.mkv"}, {"r.partial.mkv"}, read_only("r.mkv"), unchanged("r.mkv")},
      {"read_only_behind_a_link", "", "--headless --no-sound --snapshot 10:link.png", 1,
       "zedoriay: cannot write link.png: it is read-only\n", {"link.png"}, {}, [read_only](const fs::path& dir) {
         read_only("s.png")(dir);
         fs::create_symlink("s.png", dir / "link.png");
       },
       unchanged("s.png")},
      {"snapshot_through_a_link", "", "--headless --no-sound --snapshot 10:link.png", 0, "", {"link.png", "s.png"}, {},
       link_to("link.png", "s.png", true), still_a_link("link.png", "s.png", true)},
      {"snapshot_through_a_link_to_a_new_file", "", "--headless --no-sound --snapshot 10:link.png", 0, "",
       {"link.png", "s.png"}, {}, link_to("link.png", "s.png", false), still_a_link("link.png", "s.png", true)},
      {"trace_through_a_link", "", "--headless --no-sound --trace link.jsonl", 0, "", {"link.jsonl", "t.jsonl"}, {},
       link_to("link.jsonl", "t.jsonl", true), still_a_link("link.jsonl", "t.jsonl", false)},
      {"recording_through_a_link", "", "--record link.mkv --quit-at 20", 0, "", {"link.mkv", "r.mkv"}, {},
       link_to("link.mkv", "r.mkv", true),
       [](const fs::path& dir, const Outcome&) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.mkv"));
         expect_playable(dir / "r.mkv", 20);
       }},
      {"raw_frames_to_a_device", "", "--dump-frames d", 2,
       "zedoriay: --dump-frames d: d.rgb is a device, not a file it can write\n", {}, {"d.pcm"},
       [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / "d.rgb"); }},
  });
}

// Runs the program in dir with its standard output a pipe that nobody
// reads any more, as in `zedoriay ... | true`; the wait status.
int run_into_a_closed_pipe(const std::string& args, const fs::path& dir) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    execl("/bin/sh", "sh", "-c", ("cd '" + dir.string() + "' && exec '" + program + "' " + args + " 2>err.txt").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

// A write to a closed pipe is an ordinary failed write: the console's is
// let go (it is not an output the user asked to keep), the trace's is
// said; no signal ends the run.
TEST(EdgeTest, a_closed_pipe_on_standard_output_is_a_failed_write_not_the_end) {
  const struct {
    const char* name;
    const char* args;
    int code;
    const char* err;
  } cases[] = {
      {"console_at_the_start", "--headless --no-sound --trace t.jsonl", 0, ""},
      {"console_at_the_end", "--headless --trace t.jsonl", 0, ""},
      {"trace", "--headless --trace-frames --trace -", 1,
       "zedoriay: cannot write the trace file (standard output): Broken pipe\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = music_dir(std::string("edge-closed-pipe-") + c.name);
    const int status = run_into_a_closed_pipe(c.args, dir);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << status;
    EXPECT_EQ(read_file(dir / "err.txt"), c.err);
    if (fs::exists(dir / "t.jsonl")) {
      EXPECT_TRUE(exits_0(read_file(dir / "t.jsonl")));
      EXPECT_TRUE(reaches_farewell(read_file(dir / "t.jsonl")));
    }
  }
}

// The command line's rough edges: an option where its argument should be,
// an option given twice that takes one value, a number past 64 bits, the
// window's options where there is none, a snapshot at the retrace that
// ends the run.
TEST(EdgeTest, the_command_line_says_what_it_cannot_take) {
  run_edge_cases({
      {"option_as_a_file_name", "", "--trace --headless", 2,
       "zedoriay: --trace needs a file name ('-' for standard output)\nusage:", {}, {"--headless"}, {}, {}, true},
      {"file_named_like_an_option", "", "--trace ./--headless --headless --no-sound --quit-at 10", 0, "",
       {"--headless"}},
      {"recording_given_twice", "", "--record a.mp4 --record b.mkv", 2,
       "zedoriay: --record is given twice; it takes one FILE\nusage:", {}, {"a.mp4", "b.mkv"}, {}, {}, true},
      {"trace_given_twice", "", "--headless --trace a.jsonl --trace b.jsonl", 2,
       "zedoriay: --trace is given twice; it takes one FILE\nusage:", {}, {"a.jsonl", "b.jsonl"}, {}, {}, true},
      {"quit_at_given_twice", "", "--headless --quit-at 5 --quit-at 9", 2,
       "zedoriay: --quit-at is given twice; it takes one T\nusage:", {}, {}, {}, {}, true},
      {"number_past_64_bits", "", "--headless --quit-at 99999999999999999999", 2,
       "zedoriay: --quit-at 99999999999999999999: the number is too large\nusage:", {}, {}, {}, {}, true},
      {"snapshot_past_64_bits", "", "--headless --snapshot 18446744073709551616:s.png", 2,
       "zedoriay: --snapshot 18446744073709551616:s.png: the number is too large\nusage:", {}, {}, {}, {}, true},
      {"scale_without_a_window", "", "--headless --no-sound --scale 2 --quit-at 10", 0,
       "zedoriay: --scale only shapes a window, and --headless shows none: ignored\n"},
      {"window_options_in_a_recording", "", "--record r.mkv --no-sound --fullscreen --scale 3 --quit-at 0", 0,
       "zedoriay: --scale and --fullscreen only shape a window, and --record shows none: ignored\n"
       "zedoriay: the recording ended before its first frame: nothing was recorded, r.mkv is untouched\n"},
      {"snapshot_at_the_retrace_that_ends_the_run", "",
       "--headless --no-sound --quit-at 100 --snapshot 100:q.png", 0, "", {"q.png"}, {}, {},
       [](const fs::path& dir, const Outcome&) {
         ASSERT_EQ(run_program("--headless --no-sound --quit-at 101 --snapshot 100:r.png", dir).code, 0);
         EXPECT_EQ(read_file(dir / "q.png"), read_file(dir / "r.png"));
       }},
  });
}

// A partial recording is a whole file: FFmpeg reads every frame to its end
// (an .mp4 codes a repeated picture once and shows it longer, so its
// length is in its times).
void expect_playable(const fs::path& file, std::uint64_t frames) {
  const Media m = read_media(file.string(), {}, true);
  ASSERT_TRUE(m.opened) << file;
  EXPECT_EQ(m.video_streams, 1);
  EXPECT_EQ(m.audio_streams, 1);
  if (frames != 0) {
    EXPECT_NEAR(m.video_end * m.frame_rate, static_cast<double>(frames), 0.5) << file;  // .mkv times are in ms
  }
  EXPECT_GT(m.video_frames, 0);
  EXPECT_NEAR(m.audio_end, m.video_end, 0.05);
}

// --quit-at is where the user asked the recording to end: the file asked
// for is written, replacing what was there. Asked to end before its first
// frame, a recording has nothing to write and the target stays.
TEST(EdgeTest, a_recording_ended_by_quit_at_is_the_file_asked_for) {
  const auto keep = [](const fs::path& dir) { write_file(dir / "out.mp4", precious); };
  run_edge_cases({
      {"quit_at", "", "--record out.mp4 --quit-at 300", 0, "", {"out.mp4"}, {"out.partial.mp4"}, keep,
       [](const fs::path& dir, const Outcome&) { expect_playable(dir / "out.mp4", 300); }},
      {"before_the_first_frame", "", "--record out.mp4 --quit-at 0", 0,
       "zedoriay: the recording ended before its first frame: nothing was recorded, out.mp4 is untouched\n",
       {"out.mp4"}, {"out.partial.mp4"}, keep,
       [](const fs::path& dir, const Outcome&) { expect_unchanged(dir / "out.mp4", precious); }},
  });
}

// A run of the program in dir that gets signals while it runs.
struct SignalledRun {
  int status = -1;  // as waitpid gives it; -1 if it had to be killed
  std::string err;
  bool alive_after_first = false;
  bool stuck = false;  // with a stuck output: it was seen waiting in its write
};

// Whether process pid has a handler of its own for SIGTERM, from the
// caught signals in /proc/PID/status: the program's first act.
bool catches_sigterm(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
  }
  return false;
}

// Whether signal s waits for process pid to take it (two of one kind
// that meet there are one).
bool pending_in(pid_t pid, int s) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("ShdPnd:") || line.starts_with("SigPnd:")) {
      if ((std::stoull(line.substr(7), nullptr, 16) >> (s - 1) & 1) != 0) return true;
    }
  }
  return false;
}

// Whether process pid is inside a write to its standard output that has
// not returned, from the system call it is in (/proc/PID/syscall: its
// number, then its arguments). A write into a full pipe stays there.
bool writing_standard_output(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd;
  return static_cast<bool>(in >> number >> fd) && number == SYS_write && fd == "0x1";
}

// The marker that stands for "the signal handlers are in place".
constexpr const char* handlers_in_place = "(handlers)";

// Starts the program with args (words without quotes); once `marker` is
// in dir/t.jsonl (or the handlers are in place, for handlers_in_place),
// and `delay_ms` later, sends each signal, gap_ms apart, and waits for
// the end. With a stuck standard output, the program writes into a pipe
// that nobody reads.
SignalledRun run_signalled(const fs::path& dir, const std::string& args, const std::string& marker,
                           const std::vector<int>& signals, int delay_ms, int gap_ms, bool stuck_output = false) {
  std::vector<std::string> words = {program};
  std::istringstream in(args);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (stuck_output && pipe(pipe_fds) != 0) return {};
  bool stuck = false;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = stuck_output ? pipe_fds[1] : open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    execv(program, argv.data());
    _exit(127);
  }
  if (stuck_output) {
    // The run is stuck once it waits in a write that nobody will take.
    close(pipe_fds[1]);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing_standard_output(pid) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stuck = writing_standard_output(pid);
  }
  if (marker == handlers_in_place) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!catches_sigterm(pid) && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  } else if (!marker.empty()) {
    wait_for_trace(dir / "t.jsonl", marker, 60);
  }
  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  SignalledRun r;
  r.stuck = stuck;
  int status = 0;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    if (i == 1) r.alive_after_first = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, signals[i]);
    const auto taken_by = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (pending_in(pid, signals[i]) && std::chrono::steady_clock::now() < taken_by) std::this_thread::yield();
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else {
    r.status = status;
  }
  if (stuck_output) close(pipe_fds[0]);
  r.err = read_file(dir / "err.txt");
  return r;
}

// What a run cut short by a signal had recorded is kept under a name that
// says it is partial (the first free one, cut to the 255 characters a
// directory holds), and the target stays as it was. Every signal that
// would end the process by default and comes from outside asks the run
// to stop, as SIGTERM does.
TEST(EdgeTest, a_stop_signal_during_a_recording_keeps_the_target_and_a_playable_partial_file) {
  const std::string long_stem = std::string(244, 'r');
  struct Case {
    int signal_number;
    std::string target;
    std::string taken;  // a partial name already there, or empty
    std::string partial;
  };
  const std::vector<Case> cases = {
      {SIGINT, "out.mp4", "", "out.partial.mp4"},
      {SIGTERM, "out.mp4", "out.partial.mp4", "out.partial-2.mp4"},
      {SIGHUP, long_stem + ".mp4", "", std::string(243, 'r') + ".partial.mp4"},
      {SIGQUIT, "out.mp4", "", "out.partial.mp4"},
      {SIGUSR1, "out.mp4", "", "out.partial.mp4"},
      {SIGUSR2, "out.mp4", "", "out.partial.mp4"},
      {SIGALRM, "out.mp4", "", "out.partial.mp4"},
      {SIGRTMIN, "out.mp4", "", "out.partial.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    const fs::path dir = music_dir("edge-signal-" + std::to_string(c.signal_number));
    write_file(dir / c.target, precious);
    if (!c.taken.empty()) write_file(dir / c.taken, precious);
    const SignalledRun r =
        run_signalled(dir, "--record " + c.target + " --trace t.jsonl", opening_starts, {c.signal_number}, 0, 0);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.err, "zedoriay: the recording ended early: what was recorded is in " + c.partial + ", " + c.target +
                         " is untouched\n");
    EXPECT_TRUE(exits_0(read_file(dir / "t.jsonl")));
    expect_unchanged(dir / c.target, precious);
    if (!c.taken.empty()) expect_unchanged(dir / c.taken, precious);
    expect_playable(dir / c.partial, 0);
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  }
}

// The handlers are the program's first act, before the first file is
// made: a signal at any moment from then on ends the run with code 0,
// leaves no temporary file and the target as it was.
TEST(EdgeTest, a_stop_signal_at_any_moment_of_the_start_exits_0_and_leaves_no_temporary_file) {
  const fs::path dir = music_dir("edge-signal-start");
  for (const int delay_ms : {0, 1, 5, 20, 50, 100, 200, 400}) {
    SCOPED_TRACE(delay_ms);
    write_file(dir / "out.mp4", precious);
    const SignalledRun r = run_signalled(dir, "--record out.mp4", handlers_in_place, {SIGINT}, delay_ms, 0);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
    expect_unchanged(dir / "out.mp4", precious);
    std::error_code ec;
    fs::remove(dir / "out.partial.mp4", ec);
  }
}

// Stuck in a write that cannot complete (a pipe nobody reads), the run
// cannot finish; the second signal ends it at once, by the signal, and
// takes its temporary files with it.
TEST(EdgeTest, a_second_stop_signal_ends_a_stuck_run_at_once) {
  const fs::path dir = music_dir("edge-signal-twice");
  const SignalledRun r =
      run_signalled(dir, "--headless --trace-frames --trace - --snapshot 5:s.png", "", {SIGTERM, SIGTERM}, 0, 500, true);
  // A run never seen waiting in its write (where /proc/PID/syscall cannot
  // be read) and ended cleanly by the first signal did not meet the test's
  // premise: said, not taken for a fault of the program.
  if (!r.stuck && !r.alive_after_first && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) {
    GTEST_SKIP() << "the run was not seen waiting in its write to the full pipe";
  }
  EXPECT_TRUE(r.alive_after_first) << "the run ended at the first signal although its output was stuck";
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM) << r.status;
  EXPECT_EQ(r.err, "zedoriay: stopped twice: the run ends without finishing its files\n");
  EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

// Stopped twice in quick succession, the run still ends by the second
// signal, but after a closing that takes a moment (at most a second):
// what was recorded is kept and said.
TEST(EdgeTest, a_second_stop_signal_soon_after_the_first_keeps_and_says_what_was_recorded) {
  for (const int gap_ms : {0, 5, 10, 50}) {
    SCOPED_TRACE(gap_ms);
    const fs::path dir = music_dir("edge-signal-soon-" + std::to_string(gap_ms));
    write_file(dir / "out.mkv", precious);
    const SignalledRun r =
        run_signalled(dir, "--record out.mkv --trace t.jsonl", opening_starts, {SIGINT, SIGINT}, 300, gap_ms);
    // A closing that was over before the second signal (a gap of 50 ms,
    // a quick machine) ends with code 0; so does one that ended while the
    // second signal was on its way, after the run was last seen alive.
    // Either way the file is kept.
    if (r.alive_after_first) {
      EXPECT_TRUE((WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGINT) ||
                  (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0))
          << r.status;
    } else {
      EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    }
    EXPECT_EQ(r.err, "zedoriay: the recording ended early: what was recorded is in out.partial.mkv, out.mkv is untouched\n");
    expect_unchanged(dir / "out.mkv", precious);
    expect_playable(dir / "out.partial.mkv", 0);
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  }
}

// A signal that only says a write could not be done (a closed pipe, a
// file-size limit) ends nothing: the write fails as any other.
TEST(EdgeTest, sigpipe_from_outside_leaves_a_recording_going) {
  const fs::path dir = music_dir("edge-signal-pipe");
  const SignalledRun r = run_signalled(dir, "--record out.mp4 --trace t.jsonl", opening_starts, {SIGPIPE, SIGTERM}, 0, 200);
  EXPECT_TRUE(r.alive_after_first);
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  expect_playable(dir / "out.partial.mp4", 0);
}

// Nothing survives SIGKILL; what it leaves says what it is and whose.
TEST(EdgeTest, a_recording_killed_outright_leaves_a_temporary_file_named_for_it) {
  const fs::path dir = music_dir("edge-signal-kill");
  run_signalled(dir, "--record out.mp4 --trace t.jsonl", opening_starts, {SIGKILL}, 0, 0);
  const std::vector<std::string> left = temporaries_in(dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".out.mp4.recording-") && left[0].size() == 25) << left[0];
}

// On a terminal the recording's progress line is ended before the
// intro's console prints, so no message lands in its middle.
TEST(EdgeTest, a_message_of_the_intro_starts_its_own_line_beside_the_progress_line) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  const fs::path dir = music_dir("edge-progress");
  const std::string command = "cd '" + dir.string() + "' && script -qec \"" + std::string(program) +
                              " --record p.mp4 --no-sound --quit-at 200\" /dev/null > typescript.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string screen = read_file(dir / "typescript.txt");
  const std::size_t message = screen.find("Cannot initialize sound driver");
  ASSERT_NE(message, std::string::npos) << screen;
  ASSERT_TRUE(contains(screen, "recording ")) << screen;
  EXPECT_TRUE(message > 0 && screen[message - 1] == '\n') << screen.substr(0, message + 40);
}

// ---------------------------------------------------------------------------
// Real time, in a window on a private X server: a stop signal or the
// window's close ends the run promptly, with code 0, leaving nothing behind.

#ifdef ZED_HAVE_X11
// The top-level window of process pid, by its _NET_WM_PID; None if none.
Window window_of(Display* dpy, pid_t pid) {
  const Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", True);
  Window found = None;
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (net_wm_pid == None || XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count) == 0) {
    return None;
  }
  for (unsigned i = 0; i < count && found == None; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) found = children[i];
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager sends when the user closes a window.
bool close_window_of(const std::string& display, pid_t pid) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  bool sent = false;
  if (const Window w = window_of(dpy, pid); w != None) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    sent = XSendEvent(dpy, w, False, NoEventMask, &e) != 0;
  }
  XFlush(dpy);
  XCloseDisplay(dpy);
  return sent;
}
#endif

#ifdef ZED_HAVE_X11
// What another X client can do to the window: destroy it.
bool destroy_window_of(const std::string& display, pid_t pid) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  const Window w = window_of(dpy, pid);
  if (w != None) XDestroyWindow(dpy, w);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return w != None;
}
#endif

#ifdef ZED_HAVE_XTEST
// A press and release of Esc on the real keyboard of the X server, sent
// together: both reach the window within one retrace.
bool tap_escape_in_window_of(const std::string& display, pid_t pid) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  bool sent = false;
  const Window w = window_of(dpy, pid);
  if (w != None && XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor) != 0) {
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    const auto esc = static_cast<unsigned>(XKeysymToKeycode(dpy, XK_Escape));
    sent = XTestFakeKeyEvent(dpy, esc, True, CurrentTime) != 0 && XTestFakeKeyEvent(dpy, esc, False, CurrentTime) != 0;
  }
  XFlush(dpy);
  XCloseDisplay(dpy);
  return sent;
}
#endif

using test::XServer;

using test::other_children;

enum class Ending { stop_signal, window_closed };

struct RealTimeEnd {
  int status = -1;
  double delay_ms = -1;
  std::size_t threads = 0;
  std::string trace;
};

// Starts the program in a window of the X server, in dir, with its trace
// in dir/trace.jsonl and its output in stdout.txt and stderr.txt.
pid_t start_in_window(const XServer& x, const fs::path& dir, std::vector<std::string> args = {}) {
  std::error_code ec;
  fs::remove(dir / "trace.jsonl", ec);
  // libdbus, which SDL starts with its video, keeps a read buffer that
  // it never frees when no session bus can be reached; in a build with
  // LeakSanitizer that alone would turn exit code 0 into 1.
  write_file(dir / "lsan.supp", "leak:libdbus-1.so\n");
  const std::string lsan = "suppressions=" + (dir / "lsan.supp").string() + ":print_suppressions=0";
  args.insert(args.begin(), {program, "--trace", "trace.jsonl"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    setenv("DISPLAY", x.display().c_str(), 1);
    // An audio device that exists everywhere, with SDL's mixing thread.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    execv(program, argv.data());
    _exit(127);
  }
  return pid;
}

// Runs the program in a window until `marker` shows in its trace, then
// ends it the given way and waits for it.
RealTimeEnd end_real_time_run(const XServer& x, const fs::path& dir, const std::string& marker, Ending how) {
  RealTimeEnd r;
  const fs::path trace = dir / "trace.jsonl";
  std::error_code ec;
  const pid_t pid = start_in_window(x, dir);
  wait_for_trace(trace, marker, 30);
  r.threads = static_cast<std::size_t>(
      std::distance(fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec), fs::directory_iterator()));
  const auto sent = std::chrono::steady_clock::now();
  bool delivered = false;
  if (how == Ending::stop_signal) {
    delivered = kill(pid, SIGTERM) == 0;
  } else {
#ifdef ZED_HAVE_X11
    delivered = close_window_of(x.display(), pid);
#endif
  }
  if (!delivered) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  r.delay_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
  r.status = delivered ? status : -1;
  r.trace = read_file(trace);
  return r;
}

TEST(RealTimeTest, stop_signal_and_window_close_end_the_run_cleanly) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb: the real-time endings need an X server";
  const fs::path dir = music_dir("real-time");
  const struct {
    const char* name;
    const char* marker;
    Ending how;
  } cases[] = {
      {"stop_signal_in_the_opening_words", opening_starts, Ending::stop_signal},
      {"stop_signal_while_the_music_plays", "\"ev\":\"music\",\"what\":\"start\"", Ending::stop_signal},
      {"window_closed_in_the_opening_words", opening_starts, Ending::window_closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifndef ZED_HAVE_X11
    if (c.how == Ending::window_closed) {
      std::printf("%s: skipped, built without libX11\n", c.name);
      continue;
    }
#endif
    const RealTimeEnd r = end_real_time_run(x, dir, c.marker, c.how);
    ASSERT_NE(r.status, -1) << "could not deliver the ending";
    EXPECT_TRUE(WIFEXITED(r.status)) << "killed by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_TRUE(contains(r.trace, c.marker));
    EXPECT_TRUE(exits_0(r.trace));
    EXPECT_EQ(read_file(dir / "stderr.txt"), "");
    EXPECT_EQ(other_children(x.pid()), std::vector<pid_t>{}) << "a process was left behind";
    // A hang, not a slow ending, is a fault here; the delay is a figure.
    EXPECT_LT(r.delay_ms, 5000.0);
    std::printf("%s: %zu threads, ended %.1f ms after the request\n", c.name, r.threads, r.delay_ms);
    RecordProperty(c.name, std::to_string(r.delay_ms));
  }
}

// The play command asks the program whether a window can open before it
// plays in one; with a display, it can.
TEST(RealTimeTest, check_window_answers_0_where_a_window_opens) {
  const XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
  const Outcome o = run_program("--check-window", scratch("check-window"), "env -u SDL_VIDEODRIVER DISPLAY=" + x.display());
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
}

// A scale larger than the screen gives the largest window that fits, and
// the user is told in one line; where not even --scale 1 fits, the
// largest 4:3 window that does.
TEST(RealTimeTest, a_scale_too_large_for_the_screen_is_clamped_with_one_line) {
  const struct {
    const char* screen;
    const char* scale;
    const char* line;
  } cases[] = {
      {"1024x768x24", "16", "--scale 16 (5120 x 3840) does not fit the screen's 1024 x 768: using --scale 3 (960 x 720)"},
      {"200x150x24", "1", "--scale 1 (320 x 240) does not fit the screen's 200 x 150: using a window of 200 x 150"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const XServer x(c.screen);
    if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
    const Outcome o = run_program(std::string("--no-sound --quit-at 30 --scale ") + c.scale, music_dir("scale-clamp"),
                                  "env -u SDL_VIDEODRIVER DISPLAY=" + x.display());
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, std::string("zedoriay: ") + c.line + "\n");
  }
}

// The window draws on displays of 16, 24 and 30 bits (the colours put
// into the visual's own layout); on one of 8 bits, which numbers its
// colours, the window check says no for the reason the run would give.
TEST(RealTimeTest, the_window_draws_at_16_24_and_30_bits_and_the_check_says_where_it_cannot) {
  const std::string eight_bits =
      "zedoriay: cannot draw into the window: the display is in 8-bit colour, and the window needs 16, 24, 30 or 32";
  const struct {
    const char* depth;
    int code;
    std::string check_err;
    std::string run_err;
  } cases[] = {
      {"16", 0, "", ""},
      {"24", 0, "", ""},
      {"30", 0, "", ""},
      {"8", 1, eight_bits + "\n", eight_bits + use_headless},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + " bits");
    const XServer x(std::string("640x480x") + c.depth);
    if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
    const fs::path dir = music_dir(std::string("depth-") + c.depth);
    const std::string env = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy DISPLAY=" + x.display();
    const Outcome check = run_program("--check-window", dir, env);
    EXPECT_EQ(check.code, c.code);
    EXPECT_EQ(check.err, c.check_err);
    const Outcome run = run_program("--no-sound --quit-at 100 --trace t.jsonl", dir, env);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.run_err);
    if (c.code == 0) {
      EXPECT_TRUE(exits_0(read_file(dir / "t.jsonl")));
    }
  }
}

#ifdef ZED_HAVE_X11
// What the window shows at its centre, as 8-bit red, green and blue read
// back through the visual's masks (by another client, as a viewer sees it).
std::array<int, 3> centre_colour(const std::string& display) {
  std::array<int, 3> rgb{-1, -1, -1};
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return rgb;
  XWindowAttributes root{};
  XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root);
  if (XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), root.width / 2, root.height / 2, 1, 1, AllPlanes, ZPixmap)) {
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    for (int i = 0; i < 3; ++i) {
      const int shift = std::countr_zero(masks[i]);
      const unsigned long levels = masks[i] >> shift;
      rgb[static_cast<std::size_t>(i)] = static_cast<int>(((pixel & masks[i]) >> shift) * 255 / levels);
    }
    XDestroyImage(image);
  }
  XCloseDisplay(dpy);
  return rgb;
}

// The opening words' backdrop, still at the window's centre for seconds,
// looks the same at every depth, to the precision of its channels.
TEST(RealTimeTest, the_picture_has_the_same_colours_at_16_24_and_30_bits) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::map<std::string, std::array<int, 3>> seen;
  for (const char* depth : {"24", "16", "30"}) {
    SCOPED_TRACE(std::string(depth) + " bits");
    const XServer x(std::string("640x480x") + depth);
    if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
    const fs::path dir = music_dir(std::string("depth-colour-") + depth);
    const pid_t pid = start_in_window(x, dir, {"--no-sound"});
    ASSERT_TRUE(wait_for_trace(dir / "trace.jsonl", opening_starts, 60));
    // Once the backdrop is up, the centre keeps its colour.
    std::array<int, 3> before{-1, -1, -1};
    for (int tries = 0; tries < 100 && (seen[depth] != before || before[0] < 0); ++tries) {
      before = seen[depth];
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      seen[depth] = centre_colour(x.display());
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(seen["24"][i], 0);
    EXPECT_NEAR(seen["16"][i], seen["24"][i], 8) << "channel " << i;
    EXPECT_NEAR(seen["30"][i], seen["24"][i], 1) << "channel " << i;
  }
}
#endif

// When the X server goes away or another client destroys the window, the
// run ends as if the window were closed: one line of its own, the trace's
// exit event, exit code 0, and not Xlib's report.
TEST(RealTimeTest, a_lost_display_or_window_ends_the_run_with_one_line) {
#ifndef ZED_HAVE_X11
  GTEST_SKIP() << "built without libX11";
#else
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const struct {
    const char* name;
    bool server_ends;
    const char* line;
  } cases[] = {
      {"server_ends", true, "zedoriay: the X display went away: the run ends\n"},
      {"window_destroyed", false, "zedoriay: another program destroyed the window: the run ends\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XServer x;
    if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
    const fs::path dir = music_dir(std::string("lost-") + c.name);
    const pid_t pid = start_in_window(x, dir);
    ASSERT_TRUE(wait_for_trace(dir / "trace.jsonl", opening_starts, 30));
    if (c.server_ends) {
      x.stop();
    } else {
      ASSERT_TRUE(destroy_window_of(x.display(), pid));
    }
    int status = 0;
    pid_t done = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_NE(done, 0) << "the run went on without its window";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir / "stderr.txt"), c.line);
    EXPECT_TRUE(exits_0(read_file(dir / "trace.jsonl")));
  }
#endif
}

// An X server that takes connections but stays silent from the start
// (stopped, hung) would hold the opening of the window for ever: the
// window check and a run both name it in one line, after the patience of
// a call, so that the play script records instead.
TEST(RealTimeTest, an_x_server_silent_from_the_start_is_named_instead_of_waited_for) {
  XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
  kill(x.pid(), SIGSTOP);
  const fs::path dir = music_dir("silent-x-start");
  const std::string env = "env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER DISPLAY=" + x.display();
  const Outcome check = test::run_zedoriay("--check-window", dir.string(), env, 60);
  const Outcome run = test::run_zedoriay("--no-sound --quit-at 10", dir.string(), env, 60);
  kill(x.pid(), SIGCONT);
  const std::string line =
      "zedoriay: cannot open a window: the X server at DISPLAY=" + x.display() + " takes the connection but does not answer\n";
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.err, line);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, line.substr(0, line.size() - 1) +
                         "; use --headless to run without a window, or --record FILE.mp4 to record\n");
  // Answering again, the same server opens a window.
  EXPECT_EQ(test::run_zedoriay("--check-window", dir.string(), env, 60).code, 0);
}

// A server that keeps its connection but stops answering (stopped with
// SIGSTOP, hung) is as good as gone: the X server mid-run ends the run
// with a line of its own; the sound server at the start gives a silent
// run, as a missing one does. In every case one stop signal ends the run,
// with code 0.
TEST(RealTimeTest, a_server_that_stops_answering_ends_or_silences_the_run_with_one_line) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (const bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "X server stopped, then SIGTERM" : "X server stopped");
    XServer x;
    if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
    const fs::path dir = music_dir(std::string("silent-x-") + (signalled ? "term" : "alone"));
    const pid_t pid = start_in_window(x, dir, {"--no-sound"});
    ASSERT_TRUE(wait_for_trace(dir / "trace.jsonl", opening_starts, 30));
    kill(x.pid(), SIGSTOP);
    if (signalled) kill(pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    kill(x.pid(), SIGCONT);
    ASSERT_NE(done, 0) << "the run hung on the silent X server";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Stopped in the opening words, the picture changes at every retrace:
    // the run meets the silence before the signal is seen, or after.
    const std::string err = read_file(dir / "stderr.txt");
    EXPECT_TRUE(err == "zedoriay: the X display does not answer: the run ends\n" || (signalled && err.empty())) << err;
    EXPECT_TRUE(exits_0(read_file(dir / "trace.jsonl")));
  }

  // The server's socket path must stay short: a directory in /tmp.
  std::string server_dir = (fs::temp_directory_path() / "zedoriay-silent-XXXXXX").string();
  ASSERT_NE(mkdtemp(server_dir.data()), nullptr);
  std::optional<test::SoundServer> sound_server(std::in_place, server_dir);
  test::SoundServer& sound = *sound_server;
  if (!sound.ready()) {
    fs::remove_all(server_dir);
    GTEST_SKIP() << "no PulseAudio server to stop";
  }
  kill(sound.pid(), SIGSTOP);
  const XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
  std::string env = "env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER DISPLAY=" + x.display();
  for (const std::string& e : sound.client_environment()) env += " '" + e + "'";
  const fs::path dir = music_dir("silent-sound");
  const Outcome quit = run_program("--quit-at 100 --trace t.jsonl", dir, env);
  EXPECT_EQ(quit.code, 0);
  EXPECT_EQ(quit.out, "Cannot initialize sound driver... Need SB,SBPRO, or GUS...\r\n\a");
  EXPECT_EQ(quit.err, "zedoriay: the sound server took the connection but does not answer; playing without sound\n");
  EXPECT_TRUE(exits_0(read_file(dir / "t.jsonl")));
  // One Ctrl+C while the start waits on the server: once the handlers are
  // in place and the trace is open, not after a fixed time that a busy
  // machine may not have given the start.
  fs::remove(dir / "t.jsonl");
  std::vector<std::string> interrupted_env = {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER="};
  for (const std::string& e : sound.client_environment()) interrupted_env.push_back(e);
  const pid_t interrupted = test::spawn({program, "--trace", "t.jsonl"}, interrupted_env, (dir / "interrupted.log").string(),
                                        -1, dir.string());
  const auto started_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(catches_sigterm(interrupted) && fs::exists(dir / "t.jsonl")) && std::chrono::steady_clock::now() < started_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(interrupted, SIGINT);
  int interrupted_status = 0;
  const auto ended_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t interrupted_done = 0;
  while ((interrupted_done = waitpid(interrupted, &interrupted_status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < ended_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (interrupted_done == 0) interrupted_status = test::stop_child(interrupted, SIGKILL);
  EXPECT_NE(interrupted_done, 0) << "Ctrl+C did not end a start that waits on the server";
  EXPECT_TRUE(WIFEXITED(interrupted_status) && WEXITSTATUS(interrupted_status) == 0) << interrupted_status;
  EXPECT_TRUE(exits_0(read_file(dir / "t.jsonl")));
  kill(sound.pid(), SIGCONT);
  sound_server.reset();
  fs::remove_all(server_dir);
}

// A tap of Esc shorter than a retrace, on the X server's keyboard, ends
// the candles: the keyboard port keeps the press for the scene's one read
// per retrace although the release follows before that read. The song's
// orders 5 and 6, which the candles play over, are slowed so that they
// last 15 s; the rest passes quickly.
TEST(RealTimeTest, esc_tapped_within_one_retrace_ends_the_candles) {
#ifndef ZED_HAVE_XTEST
  GTEST_SKIP() << "built without libXtst: no key can be sent to the X server";
#else
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb: the tap needs an X server";
  const fs::path dir = scratch("real-time-tap");
  ModSpec song = song_of(12);
  song.notes = {{5, 0, 0, 1, 428, 0x0F, 6}, {6, 0, 0, 1, 428, 0x0F, 6}};
  write_file(dir / "ZEDORI.MOD", mod_bytes(song));
  const auto untouched = scene_starts(run_program("--headless --trace -", dir).out);
  ASSERT_EQ(untouched.size(), 9u);
  const std::uint64_t candles_untouched = untouched.at(6) - untouched.at(5);
  ASSERT_GT(candles_untouched, 1000u);

  const pid_t pid = start_in_window(x, dir);
  const fs::path trace = dir / "trace.jsonl";
  const bool in_candles = wait_for_trace(trace, candles_start, 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const bool tapped = in_candles && tap_escape_in_window_of(x.display(), pid);
  const bool ended = tapped && wait_for_trace(trace, "\"ev\":\"scene\",\"n\":6,", 10);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(in_candles) << read_file(dir / "stderr.txt");
  ASSERT_TRUE(tapped) << "the key could not be sent";
  ASSERT_TRUE(ended) << "the tap did not end the candles";
  const auto s = scene_starts(read_file(trace));
  // Half a second of candles, then the tap: far from the song's end of them.
  EXPECT_LT(s.at(6) - s.at(5), 100u);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::printf("candles ended after %llu retraces (%llu untouched)\n",
              static_cast<unsigned long long>(s.at(6) - s.at(5)), static_cast<unsigned long long>(candles_untouched));
#endif
}

// ---------------------------------------------------------------------------
// A whole run with music under valgrind's memcheck: no invalid access, no
// use of uninitialised memory, no leak, and no file left open at exit
// except those the program inherited.

TEST(MemcheckTest, whole_run_with_music_is_clean_and_leaves_no_file_open) {
#ifdef ZED_SANITIZED_BUILD
  GTEST_SKIP() << "memcheck cannot run a program built with AddressSanitizer";
#endif
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) GTEST_SKIP() << "valgrind is not installed";
  const fs::path dir = music_dir("memcheck");
  const Outcome o = run_program("--headless --trace trace.jsonl", dir,
                                "valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect "
                                "--track-fds=yes --log-file=valgrind.txt");
  const std::string log = read_file(dir / "valgrind.txt");
  EXPECT_EQ(o.code, 0) << log;
  EXPECT_TRUE(exits_0(read_file(dir / "trace.jsonl")));
  EXPECT_TRUE(contains(log, "ERROR SUMMARY: 0 errors")) << log;

  std::istringstream in(log);
  std::string line;
  std::string previous_fd;
  std::vector<std::string> left_open;
  while (std::getline(in, line)) {
    if (!previous_fd.empty() && !contains(line, "<inherited from parent>")) left_open.push_back(previous_fd);
    previous_fd.clear();
    const std::size_t at = line.find("Open file descriptor ");
    if (at == std::string::npos) continue;
    const int fd = std::atoi(line.c_str() + at + 21);
    if (fd > 2) previous_fd = line.substr(at);
  }
  EXPECT_EQ(left_open, std::vector<std::string>{});
}

}  // namespace
}  // namespace zed
