#pragma once
// The command line. Every option has one meaning in every mode.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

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
  bool check_window = false;
  int scale = 0;  // 0: the default size
  std::optional<std::string> trace_file;  // "-" for standard output
  std::optional<std::string> record_file;
  std::optional<std::string> dump_frames;  // a file name prefix
  std::optional<std::uint64_t> quit_at;
  std::vector<Snapshot> snapshots;
  std::vector<Key> keys;
  // The greeting file, the values given beside it, the music instead of
  // ours, and the two ways to see a greeting without playing it.
  std::optional<std::string> greeting_file;
  std::optional<std::string> name;
  std::optional<std::string> nickname;
  std::optional<std::string> date;
  std::optional<std::string> music_file;
  bool dump_greeting = false;
  std::optional<std::string> write_pictures;  // a folder
};

// One option of the command line: everything about it in one place, from
// which both the parser and --help come.
struct OptionSpec {
  std::string_view name;      // "--trace"
  std::string_view argument;  // what follows it ("FILE"), empty for a flag
  std::string_view help;      // its line in --help
  // Takes the argument (empty for a flag) into the options; false when it
  // is malformed, and then `misuse` says what the option needs.
  bool (*parse)(std::string_view argument, Options& options);
  std::string_view misuse;
  // A tool for developers, left out of --help.
  bool hidden = false;
  // May be given more than once, each time adding one (--snapshot, --key);
  // any other option that takes an argument is given at most once.
  bool repeatable = false;
};

// Every option, in the order of --help.
std::span<const OptionSpec> option_table();
// The option lines of --help, one per option, as the README shows them.
std::string option_lines();
// What the program is, and where it finds its music: the text above the
// options in --help, and the manual page's description and files.
std::string_view program_description();
std::string_view module_search_text();
std::string usage_text();
// The options, or what is wrong with the command line: an unknown
// option, a missing or malformed argument (an argument that is one of the
// options' names is taken as missing: "./--headless" names that file), a
// number too large, or an option given twice that takes one value.
Result<Options> parse_options(int argc, const char* const* argv);
// What the command line asks that has no effect, one line each: options
// of the window in a run that has none.
std::vector<std::string> option_warnings(const Options& options);

}  // namespace zed
