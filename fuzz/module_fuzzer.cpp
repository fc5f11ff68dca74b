// libFuzzer target: arbitrary bytes as ZEDORI.MOD, through the load, the
// start and a few seconds of play with the song position read at every
// retrace. The player reads the module from the current directory, so the
// target works in a private temporary directory of its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "module_exercise.hpp"

namespace {

// Three seconds of song: enough for the first ticks of every channel, a
// few pattern rows at normal speed and many song ends at high speed.
constexpr std::uint64_t retraces_played = 210;

bool enter_private_directory() {
  static bool entered = false;
  if (entered) return true;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zed-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) return false;
  entered = true;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!enter_private_directory()) std::abort();
  std::FILE* f = std::fopen("ZEDORI.MOD", "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  const zed::ModuleExercise e = zed::exercise_module(retraces_played);
  // A loaded module reports its channel count; MOD files have 1 to 32
  // channels, other formats libxmp knows up to 64.
  if (e.channels > 64) std::abort();
  return 0;
}
