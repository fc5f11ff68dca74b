#include "app/options.hpp"

#include <charconv>
#include <string_view>

namespace zed {
namespace {

template <typename T>
bool parse_number(std::string_view s, T& out, int base = 10) {
  if (s.empty()) return false;
  if (base == 0) {
    base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      s.remove_prefix(2);
      base = 16;
    }
  }
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc{} && p == s.data() + s.size();
}

}  // namespace

const char* usage_text() {
  return "usage: zedoriay [options]\n"
         "Plays the birthday intro. ZEDORI.MOD is read from the current directory.\n"
         "\n"
         "  --headless          no window: run on the virtual clock, as fast as possible\n"
         "  --no-sound          run as on a machine without a sound card\n"
         "  --record FILE       render the whole intro into FILE (.mp4 or .mkv) on the virtual clock\n"
         "  --trace FILE        write the run's events as JSON Lines to FILE ('-' for standard output)\n"
         "  --trace-frames      add a frame event with the CRC-32 of every retrace to the trace\n"
         "  --snapshot T:FILE   write the frame of retrace T as a PNG (repeatable)\n"
         "  --key T:CODE        a key event with set-1 scan CODE at retrace T (repeatable; 1 = Esc press, 0x81 = release)\n"
         "  --quit-at T         end the run at retrace T, as if the window were closed\n"
         "  --fullscreen        start in full screen (F11 or Alt+Enter toggles)\n"
         "  --scale N           a window of N x (320 x 240) pixels\n"
         "  --help              show this help\n"
         "  --version           show the version\n";
}

ParseResult parse_options(int argc, const char* const* argv) {
  ParseResult r;
  Options& o = r.options;
  auto fail = [&r](std::string message) {
    r.error = std::move(message);
    return r;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string_view& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string_view v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--no-sound") {
      o.no_sound = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--trace-frames") {
      o.trace_frames = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--trace") {
      if (!value(v) || v.empty()) return fail("--trace needs a file name ('-' for standard output)");
      o.trace_file = std::string(v);
    } else if (a == "--record") {
      if (!value(v) || v.empty()) return fail("--record needs a file name ending in .mp4 or .mkv");
      o.record_file = std::string(v);
    } else if (a == "--scale") {
      int n = 0;
      if (!value(v) || !parse_number(v, n) || n < 1 || n > 16) return fail("--scale needs a whole number from 1 to 16");
      o.scale = n;
    } else if (a == "--quit-at") {
      std::uint64_t t = 0;
      if (!value(v) || !parse_number(v, t)) return fail("--quit-at needs a retrace number");
      o.quit_at = t;
    } else if (a == "--snapshot") {
      const auto colon = value(v) ? v.find(':') : std::string_view::npos;
      Options::Snapshot s;
      if (colon == std::string_view::npos || !parse_number(v.substr(0, colon), s.retrace) || colon + 1 >= v.size()) {
        return fail("--snapshot needs T:FILE.png, for example 700:credits.png");
      }
      s.file = std::string(v.substr(colon + 1));
      o.snapshots.push_back(std::move(s));
    } else if (a == "--key") {
      const auto colon = value(v) ? v.find(':') : std::string_view::npos;
      Options::Key k;
      unsigned code = 0;
      if (colon == std::string_view::npos || !parse_number(v.substr(0, colon), k.retrace) ||
          !parse_number(v.substr(colon + 1), code, 0) || code > 0xFF) {
        return fail("--key needs T:CODE with a scan code from 0 to 255, for example 650:1");
      }
      k.scan_code = static_cast<std::uint8_t>(code);
      o.keys.push_back(k);
    } else {
      return fail("unknown option '" + std::string(a) + "'");
    }
  }
  return r;
}

}  // namespace zed
