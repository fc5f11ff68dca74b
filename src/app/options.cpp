/*
 * Holds the command line as one table, from which the parser, the help and the checks for repeated
 * options work. parse_options looks each word up with find_option, takes the next word when the
 * entry has an argument, and lets the entry's parse function check it and store it in Options. A
 * false from that function becomes a message built from the entry's misuse text, or one about size
 * when too_large says so. option_lines and usage_text read the same entries.
 */
#include "app/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace zed {
namespace {

// Accepts the text only if all of it is a number: no spaces, no leading plus, and no minus for an
// unsigned type. Base 0 means decimal unless the text starts with 0x, so "0x81" gives 129 and
// "010" gives 10. When it returns false, out may still have been changed.
template <typename T>
bool parse_number(std::string_view s, T& out, int base = 10) {
  if (s.empty()) return false;
  if (base == 0) {
    base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and is refused at its x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      s.remove_prefix(2);
      base = 16;
    }
  }
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  // from_chars stops at the first character it cannot use and still reports success, so "12x" is
  // caught only by comparing the end pointer.
  return ec == std::errc{} && p == s.data() + s.size();
}

// "T:REST" with T a retrace number; rest is what follows the colon.
bool parse_at(std::string_view v, std::uint64_t& retrace, std::string_view& rest) {
  // The first colon splits the text, so a file name may hold more of them: "700:a:b.png" gives
  // retrace 700 and "a:b.png". The rest is a view into the argument and may be empty; the callers
  // refuse that.
  const auto colon = v.find(':');
  if (colon == std::string_view::npos || !parse_number(v.substr(0, colon), retrace)) return false;
  rest = v.substr(colon + 1);
  return true;
}

// An empty argument, as from an unset shell variable in quotes, is refused, so an option stored
// this way never holds an empty path.
bool file_name(std::string_view v, std::optional<std::string>& into) {
  if (v.empty()) return false;
  into = std::string(v);
  return true;
}

// A file name that ends in one of the two kinds of recording, in any case.
bool records_to(std::string_view v) {
  const auto ends_in = [v](std::string_view tail) {
    // With <=, a name that is nothing but the ending, such as ".mp4", is refused as well.
    if (v.size() <= tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
      const char c = v[v.size() - tail.size() + i];
      // Only the name's letters are lowered, so the tails must be written in lower case.
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != tail[i]) return false;
    }
    return true;
  };
  return ends_in(".mp4") || ends_in(".mkv");
}

// The array size must match the number of entries: one too many does not compile, but one too few
// leaves a blank entry with a null parse function. The functions are lambdas without captures, as
// a plain function pointer requires. The two flags that may end an entry are hidden and then
// repeatable, so a repeatable option has to spell out false first.
constexpr std::array<OptionSpec, 21> options = {{
    // The greeting: whose, and in whose words.
    {"--greeting", "FILE", "play the greeting in FILE (TOML; see examples/ and --dump-greeting)",
     [](std::string_view v, Options& o) { return file_name(v, o.greeting_file); }, "needs a greeting file (.toml)"},
    {"--name", "NAME", "greet NAME (the cake calls them NAME with a capital)",
     [](std::string_view v, Options& o) { o.name = std::string(v); return true; }, "needs a name"},
    {"--nickname", "NAME", "what the cake calls them, instead of the name with a capital",
     [](std::string_view v, Options& o) { o.nickname = std::string(v); return true; }, "needs a nickname"},
    {"--date", "DATE", "the date of the first announcement, for example \"3 MAY\"",
     [](std::string_view v, Options& o) { o.date = std::string(v); return true; }, "needs a date"},
    {"--music", "FILE", "play the module FILE instead of our own tune",
     [](std::string_view v, Options& o) { return file_name(v, o.music_file); }, "needs a module file"},
    {"--dump-greeting", "", "print the greeting that would play as a greeting file, and exit",
     [](std::string_view, Options& o) { o.dump_greeting = true; return true; }, ""},
    {"--write-pictures", "DIR", "write the greeting's six pictures into DIR as BMP files, and exit",
     [](std::string_view v, Options& o) { return file_name(v, o.write_pictures); }, "needs a folder"},
    {"--headless", "", "no window: run on the virtual clock, as fast as possible",
     [](std::string_view, Options& o) { o.headless = true; return true; }, ""},
    {"--no-sound", "", "run as on a machine without a sound card",
     [](std::string_view, Options& o) { o.no_sound = true; return true; }, ""},
    {"--record", "FILE", "render the whole intro into FILE (.mp4 or .mkv) on the virtual clock",
     [](std::string_view v, Options& o) { return records_to(v) && file_name(v, o.record_file); },
     "needs a file name ending in .mp4 (H.264) or .mkv (lossless)"},
    {"--trace", "FILE", "the run's events as JSON Lines into FILE ('-' for standard output)",
     [](std::string_view v, Options& o) { return file_name(v, o.trace_file); },
     "needs a file name ('-' for standard output)"},
    {"--trace-frames", "", "add the CRC-32 of every presented frame to the trace",
     [](std::string_view, Options& o) { o.trace_frames = true; return true; }, ""},
    {"--snapshot", "T:FILE", "write the frame of retrace T as a PNG (repeatable)",
     [](std::string_view v, Options& o) {
       // Filled in a local and added only when both parts are good, so a malformed argument leaves
       // no half-made snapshot behind.
       Options::Snapshot s;
       std::string_view file;
       if (!parse_at(v, s.retrace, file) || file.empty()) return false;
       s.file = std::string(file);
       o.snapshots.push_back(std::move(s));
       return true;
     },
     "needs T:FILE.png, for example 700:credits.png", false, true},
    {"--key", "T:CODE", "a key event with set-1 scan code CODE at retrace T (repeatable; 1 = Esc, 0x81 its release)",
     [](std::string_view v, Options& o) {
       Options::Key k;
       std::string_view code_text;
       // Wider than the byte it ends up in, so that 256 is seen and refused instead of being cut
       // to 0 by the cast. Base 0 lets the code be written as 129 or 0x81.
       unsigned code = 0;
       if (!parse_at(v, k.retrace, code_text) || !parse_number(code_text, code, 0) || code > 0xFF) return false;
       k.scan_code = static_cast<std::uint8_t>(code);
       o.keys.push_back(k);
       return true;
     },
     "needs T:CODE with a scan code from 0 to 255, for example 650:1", false, true},
    {"--quit-at", "T", "end the run at retrace T, as if the window were closed",
     [](std::string_view v, Options& o) {
       std::uint64_t t = 0;
       if (!parse_number(v, t)) return false;
       o.quit_at = t;
       return true;
     },
     "needs a retrace number"},
    {"--fullscreen", "", "start in full screen (F11 or Alt+Enter toggles)",
     [](std::string_view, Options& o) { o.fullscreen = true; return true; }, ""},
    {"--scale", "N", "a window of N x (320 x 240) pixels, N from 1 to 16",
     [](std::string_view v, Options& o) {
       // Signed, so "-1" parses and is then refused by the range. 0 must stay out of the range,
       // because Options uses it to mean that no scale was given.
       int n = 0;
       if (!parse_number(v, n) || n < 1 || n > 16) return false;
       o.scale = n;
       return true;
     },
     "needs a whole number from 1 to 16"},
    {"--check-window", "", "play nothing: exit 0 if a window can open here, else 1 with the reason",
     [](std::string_view, Options& o) { o.check_window = true; return true; }, ""},
    {"--help", "", "show this help and exit",
     [](std::string_view, Options& o) { o.help = true; return true; }, ""},
    {"--version", "", "show the version and exit",
     [](std::string_view, Options& o) { o.version = true; return true; }, ""},
    // The recording benchmark encodes these with FFmpeg's command line to
    // compare it with the recorder on the same frames.
    {"--dump-frames", "PREFIX", "instead of recording, write every frame as raw 640 x 400 rgb24 to PREFIX.rgb and the sound as s16le to PREFIX.pcm",
     [](std::string_view v, Options& o) { return file_name(v, o.dump_frames); }, "needs a file name prefix", true},
}};

// The column where the help lines begin.
constexpr std::size_t help_column = 22;

}  // namespace

// The span refers to the constant table, which lasts as long as the program, so callers may keep
// it and pointers to its entries.
std::span<const OptionSpec> option_table() { return options; }

std::string option_lines() {
  std::string s;
  for (const OptionSpec& spec : options) {
    if (spec.hidden) continue;
    std::string line = "  " + std::string(spec.name);
    if (!spec.argument.empty()) line += " " + std::string(spec.argument);
    // Pads to the help column but leaves at least one space. "  --scale N" has 11 characters and
    // grows to 22; "  --write-pictures DIR" already has 22 and grows to 23, so its help starts one
    // column later.
    line.resize(std::max(help_column, line.size() + 1), ' ');
    s += line + std::string(spec.help) + "\n";
  }
  return s;
}

std::string_view program_description() {
  return "Plays the birthday intro: opening words, two pictures, a light over a name, a cake\n"
         "with burning candles, the name through water and the credits, all cut to its tune.";
}

std::string_view module_search_text() {
  return "The tune, unless --music or the greeting names one, is the first ZEDORI.MOD found\n"
         "in the current folder, beside the program (in its build folder), or in\n"
         "../share/zedoriay/ from the program's folder (installed). A greeting named without\n"
         "a folder that is not in the current one is looked for among the examples there.";
}

std::string usage_text() {
  return "usage: zedoriay [options]\n" + std::string(program_description()) + "\n" + std::string(module_search_text()) +
         "\n\n" + option_lines();
}

namespace {

// Names must match in full: there are no abbreviations and no "--scale=2" form. The result points
// into the table, so the same option gives the same pointer each time, which the search for
// repeats in parse_options relies on.
const OptionSpec* find_option(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const OptionSpec& s : options) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// A number that would not fit the 64 bits of a retrace: a run of more
// than 20 digits, or 20 beyond 18446744073709551615.
bool too_large(std::string_view argument) {
  // For "T:REST" only T is looked at; without a colon, find gives npos and substr takes the whole
  // argument.
  const std::string_view number = argument.substr(0, argument.find(':'));
  // Anything but digits is malformed rather than too large, and the caller then gives the misuse
  // text.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::uint64_t value = 0;
  // With digits only, overflow is the one way left for the parse to fail. "--scale 99" fits in 64
  // bits, so it gets the misuse text and not the one about size.
  return !parse_number(number, value);
}

}  // namespace

// Stops at the first problem, so a caller gets either complete options or a single message. The
// words are read from left to right, starting after the program's name.
Result<Options> parse_options(int argc, const char* const* argv) {
  Options o;
  std::vector<const OptionSpec*> seen;
  for (int i = 1; i < argc; ++i) {
    const OptionSpec* spec = find_option(argv[i]);
    if (spec == nullptr) return Failure{"unknown option '" + std::string(argv[i]) + "'"};
    const std::string name(spec->name);
    std::string_view argument;
    if (!spec->argument.empty()) {
      // The next word is tested against the table before it is taken, so "--name --date" reports a
      // missing name instead of greeting someone called --date. "-h" counts as an option here too.
      if (i + 1 >= argc || find_option(argv[i + 1]) != nullptr) return Failure{name + " " + std::string(spec->misuse)};
      // Moves i on, so the loop does not read the argument again as an option.
      argument = argv[++i];
      // Only options with an argument are remembered: a repeated flag just sets the same value
      // again. This comes before parse, so a second value never replaces the first.
      if (!spec->repeatable && std::find(seen.begin(), seen.end(), spec) != seen.end()) {
        return Failure{name + " is given twice; it takes one " + std::string(spec->argument)};
      }
      seen.push_back(spec);
    }
    if (!spec->parse(argument, o)) {
      // Asked only after parse has refused the argument; it chooses the message and does not
      // decide whether the value is accepted.
      if (too_large(argument)) return Failure{name + " " + std::string(argument) + ": the number is too large"};
      return Failure{name + " " + std::string(spec->misuse)};
    }
  }
  return o;
}

std::vector<std::string> option_warnings(const Options& o) {
  // The first of these that applies is the one named, so --headless together with --record is
  // reported as --headless.
  const char* windowless = o.headless ? "--headless" : o.record_file ? "--record" : o.dump_frames ? "--dump-frames" : nullptr;
  std::vector<std::string> warnings;
  if (windowless == nullptr || o.check_window) return warnings;
  // A scale other than 0 means the option was given. For "--headless --scale 3" the line is
  // "--scale only shapes a window, and --headless shows none: ignored".
  const char* unused = o.scale != 0 && o.fullscreen ? "--scale and --fullscreen only shape"
                       : o.scale != 0               ? "--scale only shapes"
                       : o.fullscreen               ? "--fullscreen only shapes"
                                                    : nullptr;
  if (unused != nullptr) warnings.push_back(std::string(unused) + " a window, and " + windowless + " shows none: ignored");
  return warnings;
}

}  // namespace zed
