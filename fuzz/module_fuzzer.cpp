// libFuzzer target: arbitrary bytes as ZEDORI.MOD, through the load, the
// start and a few seconds of play with the song position read at every
// retrace. The module is written into a private temporary directory of the
// target's own; the current directory stays where libFuzzer started, whose
// corpus and seed paths may be relative to it.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "module_exercise.hpp"

namespace {

// libxmp is a system library built without coverage instrumentation, so
// the fuzzer cannot see its branches. What it can see is what the player
// makes of an input: these counters mark the channel count, every order
// and row heard, every change from one order to another and how often the
// song ended. An input that plays a new shape of song is kept.
constexpr std::size_t counter_count = 65 + 256 + 64 + 32 + 4096;
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t song_counters[counter_count];

void mark(std::size_t i) {
  std::uint8_t& c = song_counters[i];
  if (c != 0xFF) ++c;
}

// Three seconds of song: enough for the first ticks of every channel, a
// few pattern rows at normal speed and many song ends at high speed.
constexpr std::uint64_t retraces_played = 210;

// The module file in the private directory; empty if none could be made.
const std::string& module_path() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zed-fuzz-XXXXXX";
    return mkdtemp(pattern.data()) == nullptr ? std::string() : pattern + "/ZEDORI.MOD";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (module_path().empty()) std::abort();
  std::FILE* f = std::fopen(module_path().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  std::uint16_t previous = 0;
  const zed::ModuleExercise e =
      zed::exercise_module(retraces_played, [&previous](std::uint16_t position, std::uint32_t ends) {
        const std::size_t order = position >> 8;
        mark(65 + order);
        mark(65 + 256 + (position & 0x3Fu));
        mark(65 + 256 + 64 + std::min<std::size_t>(ends, 31));
        if ((previous >> 8) != order) mark(65 + 256 + 64 + 32 + (((previous >> 8) * 16u + order) & 0xFFFu));
        previous = position;
      },
                          module_path().c_str());
  mark(std::min<std::size_t>(e.channels, 64));
  // A loaded module reports its channel count; MOD files have 1 to 32
  // channels, other formats libxmp knows up to 64.
  if (e.channels > 64) std::abort();
  return 0;
}
