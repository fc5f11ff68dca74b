// The retrace clock's sleep through a wait on the song and through a
// loop that stands still: how far it may sleep, what it announces when it
// wakes, and what wakes it early.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/retrace_hub.hpp"
#include "core/paced_clock.hpp"
#include "effects/candles.hpp"
#include "intro/machine.hpp"
#include "intro/music.hpp"
#include "intro/scenes.hpp"
#include "platform/desktop/real_clock.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/song/xmp_engine.hpp"
#include "sound/sound_card.hpp"

namespace zed {
namespace {

constexpr double retrace_ms = 1000.0 / RetraceClock::retraces_per_second;
constexpr double never = std::numeric_limits<double>::infinity();

// Records every retrace announced; its next due retrace is `due` ahead.
struct Recorder final : RetraceListener {
  std::vector<std::uint64_t> announced;
  std::vector<std::uint64_t> slept;  // those announced as slept through
  std::uint64_t due_ahead = std::numeric_limits<std::uint64_t>::max() / 2;
  void on_retrace(std::uint64_t k) override { announced.push_back(k); }
  void on_slept_retrace(std::uint64_t k) override {
    announced.push_back(k);
    slept.push_back(k);
  }
  [[nodiscard]] std::uint64_t next_due(std::uint64_t k) const override { return k + due_ahead; }
};

// A paced clock on a time source the test moves: sleeps end at their
// moment, a sleep through ends early when input comes at `input_at`.
class StepClock final : public PacedClock {
 public:
  StepClock() : PacedClock(0.2) {}
  double now = 1000.0;
  bool can_sleep_through = true;
  std::optional<double> input_at;  // ms after start

 private:
  [[nodiscard]] double now_ms() const override { return now; }
  void sleep_until(double when_ms) const override { self().now = std::max(now, when_ms); }
  bool sleep_through(double when_ms) const override {
    if (!can_sleep_through) return false;
    const double input = input_at ? 1000.0 + *input_at : never;
    self().now = std::max(now, std::min(when_ms, input));
    return true;
  }
  StepClock& self() const { return const_cast<StepClock&>(*this); }
};

std::vector<std::uint64_t> from_to(std::uint64_t first, std::uint64_t last) {
  std::vector<std::uint64_t> v;
  for (std::uint64_t k = first; k <= last; ++k) v.push_back(k);
  return v;
}

// Brings the clock to the middle of retrace 10 with the listener set, the
// host able to sleep through or not, and input coming at `input_retraces`
// (in retraces from start); what was announced on the way is forgotten.
void to_mid_retrace_10(StepClock& clock, Recorder& listener, std::uint64_t due_ahead, bool can,
                       std::optional<double> input_retraces) {
  listener.due_ahead = due_ahead;
  clock.set_listener(&listener);
  clock.can_sleep_through = can;
  clock.start();
  while (clock.retrace() < 10) clock.wait_next_retrace();
  clock.now = 1000.0 + 10.5 * retrace_ms;
  if (input_retraces) clock.input_at = *input_retraces * retrace_ms;
  listener.announced.clear();
}

TEST(PacedClockTest, a_song_wait_sleeps_through_retraces_and_announces_each_in_order) {
  struct Case {
    const char* what;
    double quiet_retraces;  // quiet_ms, in retraces from start (retrace 10 began at 10.5)
    std::uint64_t due_ahead;
    bool can;
    std::optional<double> input_retraces;
    std::vector<std::uint64_t> announced;
    double ends_at_retraces;
  };
  const Case cases[] = {
      {"quiet within the retrace: as idle", 10.8, 1000, true, {}, {}, 10.8},
      {"quiet five retraces on", 15.25, 1000, true, {}, from_to(11, 15), 15.25},
      {"the listener's due retrace comes first", 15.25, 3, true, {}, from_to(11, 13), 13.0},
      {"never more than half a second", 200.5, 1000, true, {}, from_to(11, 45), 45.0},
      {"a host that cannot: as idle", 15.25, 1000, false, {}, {11}, 11.0},
      {"input in a later retrace ends the sleep there", 15.25, 1000, true, 12.5, from_to(11, 12), 12.5},
      {"input within the retrace: the next retrace at its time", 15.25, 1000, true, 10.7, {11}, 11.0},
      {"nothing known: as idle", never, 1000, true, {}, {11}, 11.0},
  };
  for (const Case& c : cases) {
    StepClock clock;
    Recorder listener;
    to_mid_retrace_10(clock, listener, c.due_ahead, c.can, c.input_retraces);
    const double quiet = c.quiet_retraces * retrace_ms;
    clock.idle_through(quiet, quiet);
    EXPECT_EQ(listener.announced, c.announced) << c.what;
    EXPECT_NEAR(clock.ms(), c.ends_at_retraces * retrace_ms, 1e-6) << c.what;
  }
}

// A loop that tests once a retrace sleeps to the first retrace start at
// or after its quiet moment; the retraces before it are slept through,
// and input that wakes it early is taken by the next retrace to begin.
TEST(PacedClockTest, a_still_loop_sleeps_to_the_retrace_that_can_end_it) {
  struct Case {
    const char* what;
    double quiet_retraces;  // from start; retrace 10 began, it is 10.5
    std::uint64_t due_ahead;
    bool can;
    std::optional<double> input_retraces;
    std::vector<std::uint64_t> slept;
    std::uint64_t ends_at;  // the retrace it returns at the start of
  };
  const Case cases[] = {
      {"quiet within the next retrace: as wait_next_retrace", 10.8, 1000, true, {}, {}, 11},
      {"quiet five retraces on: the retrace after it", 15.25, 1000, true, {}, from_to(11, 15), 16},
      {"quiet at a retrace start: that retrace", 15.0, 1000, true, {}, from_to(11, 14), 15},
      {"the listener's due retrace comes first", 15.25, 3, true, {}, from_to(11, 12), 13},
      {"never more than half a second", 200.5, 1000, true, {}, from_to(11, 44), 45},
      {"a host that cannot: as wait_next_retrace", 15.25, 1000, false, {}, {}, 11},
      {"input in a later retrace: the one after it takes it", 15.25, 1000, true, 12.5, from_to(11, 12), 13},
      {"input within the retrace: the next one at its time", 15.25, 1000, true, 10.7, {}, 11},
      {"nothing known: as wait_next_retrace", never, 1000, true, {}, {}, 11},
  };
  for (const Case& c : cases) {
    StepClock clock;
    Recorder listener;
    to_mid_retrace_10(clock, listener, c.due_ahead, c.can, c.input_retraces);
    clock.wait_retrace_through(c.quiet_retraces * retrace_ms);
    EXPECT_EQ(listener.announced, from_to(11, c.ends_at)) << c.what;
    EXPECT_EQ(listener.slept, c.slept) << c.what;
    EXPECT_EQ(clock.retrace(), c.ends_at) << c.what;
    EXPECT_NEAR(clock.ms(), static_cast<double>(c.ends_at) * retrace_ms, 1e-6) << c.what;
  }
}

// On the virtual clock the waits poll as they did, whatever they are told
// of the quiet, so that runs on it stay as they were.
TEST(PacedClockTest, the_virtual_clock_waits_as_idle_and_as_wait_next_retrace) {
  VirtualClock a;
  VirtualClock b;
  a.start();
  b.start();
  for (int i = 0; i < 3; ++i) {
    a.idle(20.0 + i);
    b.idle_through(20.0 + i, 500.0);
    EXPECT_EQ(a.retrace(), b.retrace());
    EXPECT_DOUBLE_EQ(a.ms(), b.ms());
    a.wait_next_retrace();
    b.wait_retrace_through(500.0);
    EXPECT_EQ(a.retrace(), b.retrace());
    EXPECT_DOUBLE_EQ(a.ms(), b.ms());
  }
}

// Order `order` is heard from `at_ms` on; the song changes nowhere else.
class OneChange final : public ModulePlayer {
 public:
  OneChange(const RetraceClock& clock, double at_ms, std::uint8_t order = 1)
      : clock_(clock), at_ms_(at_ms), order_(order) {}
  std::uint16_t init(std::uint16_t) override { return 0x140; }
  std::uint16_t load(const char*) override { return 4; }
  std::uint16_t play(std::uint16_t) override { return 1; }
  std::uint16_t position(std::uint16_t) override {
    return clock_.ms() >= at_ms_ ? static_cast<std::uint16_t>(order_ << 8u) : 0;
  }
  std::uint16_t shut_down() override { return 1; }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return 0; }
  [[nodiscard]] double next_change_ms() const override { return clock_.ms() < at_ms_ ? at_ms_ : never; }

 private:
  const RetraceClock& clock_;
  double at_ms_;
  std::uint8_t order_;
};

// What the scene drew before its wait shows at the next retrace, on time;
// only the retraces after it, which show the same, are slept through.
TEST(PacedClockTest, a_song_wait_shows_what_was_drawn_before_it_on_time_and_then_sleeps_through) {
  struct Stamping final : RetraceListener {
    const StepClock* clock = nullptr;
    std::vector<std::pair<std::uint64_t, double>> at;
    void on_retrace(std::uint64_t k) override { at.emplace_back(k, clock->ms()); }
    [[nodiscard]] std::uint64_t next_due(std::uint64_t k) const override { return k + 1000; }
  };
  StepClock clock;
  Stamping listener;
  listener.clock = &clock;
  clock.set_listener(&listener);
  OneChange song(clock, 100.4 * retrace_ms);
  FileConsole console{nullptr};
  Trace trace;
  Machine m{clock, song, console, trace};
  m.music.sound_ok = 1;
  clock.start();
  while (clock.retrace() < 10) clock.wait_next_retrace();
  clock.now += 0.5 * retrace_ms;
  listener.at.clear();
  wait_order_equal(m, 1);
  ASSERT_FALSE(listener.at.empty());
  EXPECT_EQ(listener.at.front().first, 11u);
  EXPECT_DOUBLE_EQ(listener.at.front().second, 11.0 * retrace_ms) << "the next retrace comes at its time";
  std::vector<std::uint64_t> announced;
  std::size_t late = 0;
  for (const auto& [k, ms] : listener.at) {
    announced.push_back(k);
    if (ms > (static_cast<double>(k) + 1.0) * retrace_ms) ++late;
  }
  EXPECT_EQ(announced, from_to(11, 100)) << "every retrace, in order";
  EXPECT_GT(late, 80u) << "the rest slept through";
  EXPECT_DOUBLE_EQ(clock.ms(), 100.4 * retrace_ms) << "the wait ends as order 1 is heard";
}

// Once the flames stand still, the candles sleep through to the retrace
// whose test sees order 7, and end at its start, as a loop that tested at
// every retrace would; the flames are those of the stepping loop.
TEST(PacedClockTest, still_candles_sleep_through_and_end_at_the_retrace_that_hears_the_cue) {
  StepClock clock;
  Recorder listener;
  clock.set_listener(&listener);
  OneChange song(clock, 200.4 * retrace_ms, 7);
  FileConsole console{nullptr};
  Trace trace;
  Machine m{clock, song, console, trace};
  m.music.sound_ok = 1;
  m.video.set_display_mode(mode::graphics_13h);
  clock.start();
  candle_scene(m);
  EXPECT_EQ(clock.retrace(), 201u);
  EXPECT_DOUBLE_EQ(clock.ms(), 201.0 * retrace_ms) << "the scene ends at the start of the retrace";
  EXPECT_EQ(listener.announced, from_to(0, 201)) << "every retrace, in order";
  EXPECT_GT(listener.slept.size(), 150u) << "the still flames slept through";

  // The same flames as twenty passes of the step.
  FrameBuffer stepped{};
  const FlameSeeds seeds = flame_seed();
  for (int i = 0; i < 20; ++i) {
    seed_flame(stepped, left_tip, seeds);
    seed_flame(stepped, right_tip, seeds);
    flame_step(stepped, 0, flame_rows);
  }
  EXPECT_EQ(m.video.frame_buffer().bytes, stepped.bytes);
}

// A timed hold shows what was drawn before it at the next retrace, on
// time, sleeps through the rest and ends at the start of its last retrace.
TEST(PacedClockTest, a_timed_hold_sleeps_through_all_but_its_first_retrace) {
  struct Stamping final : RetraceListener {
    const StepClock* clock = nullptr;
    std::vector<std::pair<std::uint64_t, double>> at;
    std::size_t slept = 0;
    void on_retrace(std::uint64_t k) override { at.emplace_back(k, clock->ms()); }
    void on_slept_retrace(std::uint64_t k) override {
      on_retrace(k);
      ++slept;
    }
    [[nodiscard]] std::uint64_t next_due(std::uint64_t k) const override { return k + 1000; }
  };
  StepClock clock;
  Stamping listener;
  listener.clock = &clock;
  clock.set_listener(&listener);
  VideoDevice video(clock);
  clock.start();
  while (clock.retrace() < 10) clock.wait_next_retrace();
  clock.now += 0.5 * retrace_ms;
  listener.at.clear();
  wait_retraces(video, 75);
  ASSERT_FALSE(listener.at.empty());
  EXPECT_EQ(listener.at.front().first, 11u);
  EXPECT_NEAR(listener.at.front().second, 11.0 * retrace_ms, 1e-9) << "the first at its time";
  std::vector<std::uint64_t> announced;
  for (const auto& a : listener.at) announced.push_back(a.first);
  EXPECT_EQ(announced, from_to(11, 85));
  EXPECT_NEAR(clock.ms(), 85.0 * retrace_ms, 1e-9) << "the hold ends at the start of its last retrace";
  EXPECT_EQ(listener.slept, 71u) << "all but the first, the last, and the ends of half-second sleeps";
}

// A key pressed and released while the clock slept reaches the port at the
// retrace that takes the host's input, after the retraces slept through:
// taken at the first of them, the press would have given way to the
// release before the loop's read.
TEST(RetraceHubTest, input_waits_for_the_retrace_that_takes_it_and_slept_retraces_keep_the_frame) {
  struct Frames final : FrameSink {
    std::vector<std::pair<std::uint64_t, bool>> seen;  // retrace, pixels changed
    void on_frame(const Frame& f) override { seen.emplace_back(f.retrace, f.pixels_changed); }
  };
  VirtualClock clock;
  auto card = std::make_unique<SoundCard>(std::make_unique<XmpEngine>(), std::make_unique<NoOutput>());
  FileConsole console{nullptr};
  Trace trace;
  Machine machine{clock, *card, console, trace};
  Options options;
  bool tapped = false;
  int asked = 0;
  RetraceHub hub(options, machine, *card, [&](KeyboardController& keyboard) {
    ++asked;
    if (tapped) {
      keyboard.key_event(scan_escape);
      keyboard.key_event(scan_escape | 0x80u);
      tapped = false;
    }
    return true;
  });
  Frames frames;
  hub.add_sink(&frames);
  machine.video.set_display_mode(mode::graphics_13h);
  machine.video.frame_buffer()[0] = 9;
  hub.on_retrace(10);
  tapped = true;
  for (std::uint64_t k = 11; k <= 14; ++k) hub.on_slept_retrace(k);
  EXPECT_EQ(asked, 1) << "no input taken while asleep";
  hub.on_retrace(15);
  EXPECT_EQ(machine.keyboard.read_data_port(), scan_escape);
  const std::vector<std::pair<std::uint64_t, bool>> expected = {{10, true}, {11, false}, {12, false}, {13, false},
                                                                {14, false}, {15, false}};
  EXPECT_EQ(frames.seen, expected);
}

struct HubRig {
  VirtualClock clock;
  std::unique_ptr<SoundCard> card =
      std::make_unique<SoundCard>(std::make_unique<XmpEngine>(), std::make_unique<NoOutput>());
  FileConsole console{nullptr};
  Trace trace;
  Machine machine{clock, *card, console, trace};
  Options options;
};

// What must come at its time although nothing is written: a text screen's
// blinking every 8 retraces, the end of the run, the keys of --key.
TEST(RetraceHubTest, next_due_is_the_next_blink_the_end_or_a_key) {
  struct Case {
    const char* what;
    bool text;
    std::optional<std::uint64_t> quit_at;
    std::vector<std::uint64_t> keys;
    std::uint64_t k;
    std::uint64_t due;
  };
  constexpr std::uint64_t far = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"graphics, nothing asked", false, {}, {}, 100, far},
      {"text: the next eighth retrace", true, {}, {}, 100, 104},
      {"text, on a blink: the next one", true, {}, {}, 104, 112},
      {"the end of the run", false, 130, {}, 100, 130},
      {"the end already passed", false, 90, {}, 100, far},
      {"the nearest key after now", false, 200, {90, 100, 150, 120}, 100, 120},
      {"text, a key first", true, {}, {102}, 100, 102},
  };
  for (const Case& c : cases) {
    HubRig rig;
    rig.options.quit_at = c.quit_at;
    for (const std::uint64_t k : c.keys) rig.options.keys.push_back(Options::Key{k, 0x1c});
    rig.machine.video.set_display_mode(c.text ? mode::text_03h : mode::graphics_13h);
    const RetraceHub hub(rig.options, rig.machine, *rig.card);
    EXPECT_EQ(hub.next_due(c.k), c.due) << c.what;
  }
}

class Pipe {
 public:
  Pipe() {
    if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    for (const int e : ends_) {
      if (e >= 0) ::close(e);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  [[nodiscard]] int read_end() const { return ends_[0]; }
  void put() const { ASSERT_EQ(::write(ends_[1], "x", 1), 1); }
  void take() const {
    char c = 0;
    ASSERT_EQ(::read(ends_[0], &c, 1), 1);
  }

 private:
  int ends_[2]{};
};

// Real time: the sleep lasts to its moment, announcing every retrace on
// the way; input already sent or held ends it at the next retrace; a stop
// ends it at once.
TEST(RealTimeTest, the_real_clock_sleeps_through_until_its_moment_input_or_a_stop) {
  std::atomic<bool> stop{false};
  Pipe input;
  Pipe stopping;
  bool held = false;
  RealClock clock(&stop);
  clock.wake_for(input.read_end(), [&held] { return held; }, stopping.read_end());
  Recorder listener;
  clock.set_listener(&listener);
  clock.start();

  const std::uint64_t from = clock.retrace();
  const double quiet = clock.ms() + 10.0 * retrace_ms;
  clock.idle_through(quiet, quiet);
  EXPECT_GE(clock.ms(), quiet);
  ASSERT_GE(clock.retrace(), from + 10);
  EXPECT_EQ(std::vector<std::uint64_t>(listener.announced.begin() + 1, listener.announced.end()),
            from_to(from + 1, clock.retrace()))
      << "every retrace, in order";

  for (const bool by_held : {false, true}) {
    held = by_held;
    if (!by_held) input.put();
    const std::uint64_t before = clock.retrace();
    const double far = clock.ms() + 30'000.0;
    clock.idle_through(far, far);
    EXPECT_LT(clock.ms(), far - 25'000.0) << (by_held ? "held input" : "input on the descriptor");
    EXPECT_GE(clock.retrace(), before + 1);
    if (!by_held) input.take();
  }
  held = false;

  stop = true;
  stopping.put();
  const double far = clock.ms() + 30'000.0;
  EXPECT_THROW(clock.idle_through(far, far), QuitRequest);
  EXPECT_LT(clock.ms(), far - 25'000.0);
}

}  // namespace
}  // namespace zed
