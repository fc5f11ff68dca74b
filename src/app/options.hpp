#pragma once
// The command line. Every option has one meaning in every mode.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zed {

struct Options {
  struct Snapshot {
    std::uint64_t retrace = 0;
    std::string file;
  };
  struct Key {
    std::uint64_t retrace = 0;
    std::uint8_t scan_code = 0;
  };

  bool headless = false;
  bool no_sound = false;
  bool fullscreen = false;
  bool trace_frames = false;
  bool help = false;
  bool version = false;
  int scale = 0;  // 0: the default size
  std::optional<std::string> trace_file;  // "-" for standard output
  std::optional<std::string> record_file;
  std::optional<std::uint64_t> quit_at;
  std::vector<Snapshot> snapshots;
  std::vector<Key> keys;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is valid
};

ParseResult parse_options(int argc, const char* const* argv);
const char* usage_text();

}  // namespace zed
