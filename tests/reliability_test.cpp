// Hostile modules, interruptions, determinism and leaks: the program reads
// one file from outside and runs for minutes with a user who may do
// anything; whatever happens it ends with exit code 0, on time, cleanly.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../fuzz/mod_writer.hpp"
#include "../fuzz/module_exercise.hpp"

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

struct Outcome {
  int code = -1;
  std::string out;  // standard output (the trace when --trace -)
  std::string err;
};

const char* const program = ZED_BINARY_DIR "/zedoriay";

// Runs the program in dir. A run that has not ended after two minutes is
// a hang: `timeout` ends it and the code becomes 124.
Outcome run_program(const std::string& args, const fs::path& dir, const std::string& prefix = "") {
  const fs::path err = dir / "stderr.txt";
  const std::string command = "cd '" + dir.string() + "' && timeout -k 5 120 " + prefix + " '" + program + "' " +
                              args + " 2>'" + err.string() + "'";
  Outcome o;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return o;
  std::array<char, 65536> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) o.out.append(buf.data(), n);
  const int status = pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.err = read_file(err);
  return o;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

constexpr const char* exit_0 = "\"ev\":\"exit\",\"code\":0}";
constexpr const char* farewell = "\"ev\":\"scene\",\"n\":8,";
constexpr const char* load_message = "Unable to load ZEDORI.MOD...\r\n\a";

// Retrace at which each scene began, from a trace.
[[maybe_unused]] std::map<int, std::uint64_t> scene_starts(const std::string& trace) {
  std::map<int, std::uint64_t> starts;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long t = 0;
    int n = 0;
    if (std::sscanf(line.c_str(), "{\"t\":%llu,\"ms\":%*d,\"ev\":\"scene\",\"n\":%d", &t, &n) == 2) starts[n] = t;
  }
  return starts;
}

// The retrace of the last event of a trace.
[[maybe_unused]] std::uint64_t last_retrace(const std::string& trace) {
  const std::size_t at = trace.rfind("{\"t\":");
  return at == std::string::npos ? 0 : std::stoull(trace.substr(at + 5));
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
// Whatever ZEDORI.MOD holds, the program plays it or refuses it, and exits 0.

enum class Expect { refused, plays, either };

struct ModuleCase {
  const char* name;
  std::function<void(const fs::path& file)> make;
  Expect expect;
  std::uint16_t channels = 0;  // for modules that play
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

std::vector<ModuleCase> module_cases() {
  auto bytes = [](std::string b) { return [b](const fs::path& f) { write_file(f, b); }; };
  const std::size_t header = 1084;
  const std::size_t patterns_end = header + 3 * 1024;
  return {
      {"empty_file", bytes(""), Expect::refused},
      {"one_byte", bytes("M"), Expect::refused},
      {"header_cut_short", bytes(truncated(song_of(3), 700)), Expect::refused},
      {"header_without_patterns", bytes(truncated(song_of(3), header)), Expect::refused},
      {"patterns_cut_short", bytes(truncated(song_of(3), header + 1500)), Expect::refused},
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
      {"directory", [](const fs::path& f) { fs::create_directory(f); }, Expect::refused},
      {"dangling_symlink", [](const fs::path& f) { fs::create_symlink("nowhere/ZEDORI.MOD", f); }, Expect::refused},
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
    std::printf("%-30s channels %u, position %04x, ends %u\n", c.name, e.channels, e.last_position, e.song_ends);
    if (c.expect == Expect::refused) {
      EXPECT_EQ(e.channels, 0u);
    } else if (c.expect == Expect::plays || e.channels != 0) {
      EXPECT_EQ(e.channels, c.channels);
    }

    if (e.channels == 0) {
      const Outcome o = run_program("--headless", dir);
      EXPECT_EQ(o.code, 0);
      EXPECT_EQ(o.out, load_message);
      EXPECT_EQ(o.err, "");
    } else {
      const Outcome o = run_program("--headless --trace -", dir);
      EXPECT_EQ(o.code, 0);
      EXPECT_TRUE(contains(o.out, farewell));
      EXPECT_TRUE(contains(o.out, exit_0));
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
    {
      InDirectory in(dir);
      exercise_module(2000);
    }
    const Outcome o = run_program("--headless --trace - --quit-at 3000", dir);
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(contains(o.out, exit_0));
  }
}

}  // namespace
}  // namespace zed
