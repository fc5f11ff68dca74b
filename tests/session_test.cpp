// The command line and whole headless runs of the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/options.hpp"
#include "test_support.hpp"

namespace zed {
namespace {

using Outcome = test::ProgramRun;

// Runs the built program in dir (the build directory unless a test puts
// it elsewhere, without a ZEDORI.MOD), capturing its output.
Outcome run_program(const std::string& args, const std::string& dir = ZED_BINARY_DIR) {
  return test::run_zedoriay(args, dir);
}

TEST(OptionsTest, parses_every_option_and_rejects_malformed_ones) {
  const char* good[] = {"zedoriay", "--headless", "--no-sound", "--trace", "-", "--trace-frames",
                        "--snapshot", "700:a.png", "--key", "650:0x81", "--key", "10:1",
                        "--quit-at", "900", "--scale", "3", "--fullscreen"};
  const Result<Options> r = parse_options(static_cast<int>(std::size(good)), good);
  ASSERT_TRUE(r) << r.error();
  const Options& o = r.value();
  EXPECT_TRUE(o.headless && o.no_sound && o.trace_frames && o.fullscreen);
  EXPECT_EQ(*o.trace_file, "-");
  ASSERT_EQ(o.snapshots.size(), 1u);
  EXPECT_EQ(o.snapshots[0].retrace, 700u);
  EXPECT_EQ(o.snapshots[0].file, "a.png");
  ASSERT_EQ(o.keys.size(), 2u);
  EXPECT_EQ(o.keys[0].scan_code, 0x81);
  EXPECT_EQ(o.keys[1].retrace, 10u);
  EXPECT_EQ(*o.quit_at, 900u);
  EXPECT_EQ(o.scale, 3);

  const std::vector<std::vector<const char*>> bad = {
      {"zedoriay", "--bogus"},        {"zedoriay", "--trace"},         {"zedoriay", "--scale", "0"},
      {"zedoriay", "--scale", "x"},   {"zedoriay", "--key", "5"},      {"zedoriay", "--key", "5:256"},
      {"zedoriay", "--snapshot", "5"}, {"zedoriay", "--quit-at", "-1"}, {"zedoriay", "--snapshot", "x:a.png"},
  };
  for (const auto& args : bad) {
    const Result<Options> r = parse_options(static_cast<int>(args.size()), args.data());
    ASSERT_FALSE(r) << args[1];
    // One line that names the option.
    EXPECT_NE(r.error().find(args[1]), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
  }
}

TEST(OptionsTest, readme_lists_the_options_of_help_line_for_line) {
  std::ifstream in(ZED_SOURCE_DIR "/README.md");
  std::string line, listed;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == "build/zedoriay [options]") {
      inside = true;
    } else if (inside && line.rfind("```", 0) == 0) {
      break;
    } else if (inside) {
      listed += line + "\n";
    }
  }
  EXPECT_EQ(listed, option_lines());
  const Outcome help = test::run_zedoriay("--help");
  EXPECT_NE(help.out.find(option_lines()), std::string::npos);
}

TEST(ProgramTest, unknown_option_exits_2_and_help_exits_0) {
  EXPECT_EQ(run_program("--frobnicate").code, 2);
  const Outcome help = run_program("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
}

TEST(ProgramTest, headless_runs_with_frame_traces_are_identical) {
  const Outcome a = run_program("--headless --no-sound --trace-frames --trace -");
  const Outcome b = run_program("--headless --no-sound --trace-frames --trace -");
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out, b.out);
  const auto events = test::trace_events(a.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["ev"], "exit");
  EXPECT_EQ(events.back()["code"], 0);
  EXPECT_EQ(events.back()["t"], 2498);
  // A frame for every retrace up to the last.
  const auto frames = test::events_of(events, "frame");
  ASSERT_EQ(frames.size(), 2499u);
  for (std::size_t k = 0; k < frames.size(); ++k) ASSERT_EQ(frames[k]["t"], k);
}

TEST(ProgramTest, quit_at_ends_the_run_with_code_0_in_any_scene) {
  for (const char* t : {"0", "1", "80", "500", "621", "623", "650", "1000", "2400", "2497"}) {
    const Outcome o = run_program(std::string("--headless --no-sound --trace - --quit-at ") + t);
    EXPECT_EQ(o.code, 0) << t;
    const auto events = test::trace_events(o.out);
    ASSERT_FALSE(events.empty()) << t;
    // The run ends with the exit, at the retrace asked for and not after.
    EXPECT_EQ(events.back()["ev"], "exit") << t;
    EXPECT_EQ(events.back()["code"], 0) << t;
    EXPECT_EQ(events.back()["t"], std::stoull(t)) << t;
  }
}

// Without a module anywhere: ModuleLocationTest (install_test.cpp).

}  // namespace
}  // namespace zed

namespace zed {
namespace {

// Whole runs, frame by frame, against the traces kept in tests/expected:
// the silent run, and the run with our music, whose scenes follow the song
// (the water runs as long as the song holds it; without sound it takes one
// step). A change to any picture, text, effect or timing shows here first;
// when it is meant, make the files anew in the build folder with
//   ./zedoriay --headless --no-sound --trace-frames --trace - > ../tests/expected/silent-run.jsonl
//   ./zedoriay --headless --trace-frames --trace - > ../tests/expected/music-run.jsonl
TEST(GoldenTest, whole_runs_present_the_expected_frames) {
  struct Golden {
    const char* expected;
    const char* args;
  };
  for (const Golden& g : {Golden{"silent-run.jsonl", "--headless --no-sound --trace-frames --trace -"},
                          Golden{"music-run.jsonl", "--headless --trace-frames --trace -"}}) {
    SCOPED_TRACE(g.expected);
    std::ifstream in(std::string(ZED_SOURCE_DIR) + "/tests/expected/" + g.expected);
    ASSERT_TRUE(in) << "tests/expected/" << g.expected << " is missing";
    std::stringstream expected;
    expected << in.rdbuf();
    // The build folder holds the module composed from our score.
    const Outcome run = run_program(g.args);
    ASSERT_EQ(run.code, 0);
    std::istringstream a(expected.str()), b(run.out);
    std::string want, got;
    for (int line = 1; std::getline(a, want); ++line) {
      ASSERT_TRUE(std::getline(b, got)) << "the run ended before line " << line << ": " << want;
      ASSERT_EQ(got, want) << "first difference at line " << line;
    }
    EXPECT_FALSE(std::getline(b, got)) << "the run goes on past the expected trace: " << got;
  }
}

}  // namespace
}  // namespace zed
