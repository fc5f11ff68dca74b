// The intro in a web page. The page (page.js) calls zed_play() with the
// page's options, spelled as on the command line, once the module has been
// put beside the program and, for a real-time run, the page's audio has
// been started by a gesture. zed_play() returns when the show is over; in
// between it yields to the browser at every wait.
//
// The run is wired as on the desktop (app/run.hpp), so that a headless
// run's trace is the desktop's, frame for frame. What is the page's own:
// its clock, sound, keys and screen, the turns a headless run hands it
// every few hundred retraces, and the file of the program's memory that
// keeps the trace, which the page shows when the run has ended.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/greeting_choice.hpp"
#include "app/options.hpp"
#include "app/run.hpp"
#include "app/start_screen.hpp"
#include "core/frame.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/web/browser_clock.hpp"
#include "platform/web/page.hpp"
#include "platform/web/web_audio_output.hpp"
#include "platform/web/web_keyboard.hpp"
#include "platform/web/web_screen.hpp"

namespace zed {
namespace {

// A headless run hands the page a turn this often (about 3.7 s of show),
// showing it where the run is.
constexpr std::uint64_t headless_yield_retraces = 256;

class PageTurns final : public FrameSink {
 public:
  void on_frame(const Frame& frame) override {
    if (frame.retrace % headless_yield_retraces != 0) return;
    page_screen().on_frame(frame);
    yield_to_page();
  }
};

// What a page cannot do: it writes no file the user would find.
Result<> check_page_options(const Options& options) {
  if (options.record_file) return Failure{"--record is for the desktop program: a page records nothing"};
  if (options.dump_frames) return Failure{"--dump-frames is for the desktop program: a page writes no files"};
  if (!options.snapshots.empty()) return Failure{"--snapshot is for the desktop program: a page writes no files"};
  return {};
}

// The page's clock, sound and keys; its screen when it shows the run, its
// turns when it does not. Keys come from the page only when it shows the
// run.
HostParts page_parts(const Options& options, PageTurns& turns) {
  HostParts host;
  host.real_clock = [] { return std::make_unique<BrowserClock>(); };
  host.real_output = [](const RetraceClock&) { return make_web_audio_output(); };
  WebKeyboard& keyboard = page_keyboard();
  if (options.headless) {
    host.sinks.push_back(&turns);
  } else {
    host.input = [&keyboard](KeyboardController& controller) {
      while (const auto code = keyboard.next()) controller.key_event(*code);
      return true;
    };
    host.sinks.push_back(&page_screen());
    host.holds_closing_message = true;
    host.key_pressed = [&keyboard] { return keyboard.key_pressed(); };
    keyboard.listen();
  }
  keyboard.clear();
  return host;
}

int play(Options options, int argc, const char* const* argv) {
  if (const Result<> usable = check_page_options(options); !usable) {
    report(usable.error());
    return 2;
  }
  const Result<ChosenGreeting> greeting = choose_greeting(options);
  if (!greeting) {
    report(greeting.error());
    return 2;
  }
  // The page shows the trace of a headless run, and the frames' trace of
  // any run, from its own file.
  options.trace_file.reset();
  if (options.headless || options.trace_frames) options.trace_file = page_trace_path;
  Result<TraceFile> trace = TraceFile::open(options.trace_file);
  if (!trace) {
    report(trace.error());
    return 1;
  }
  FileConsole console(stdout);
  PageTurns turns;
  Run run(options, greeting.value(), page_parts(options, turns), console, trace.value());
  type_command_line(run.machine().video.text_screen(), argc, argv);
  int code = run.run();
  if (const Result<> finished = run.finish(); !finished) {
    report(finished.error());
    code = 1;
  }
  return code;
}

}  // namespace
}  // namespace zed

extern "C" {

// Plays the intro with the options in `command_line` (separated by spaces,
// as on the desktop's command line); returns the exit code. Exported to
// the page by the link.
int zed_play(const char* command_line) {
  std::vector<std::string> args{"zedoriay"};
  std::istringstream words(command_line != nullptr ? command_line : "");
  for (std::string w; words >> w;) args.push_back(w);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const zed::Result<zed::Options> parsed = zed::parse_options(static_cast<int>(argv.size()), argv.data());
  if (!parsed) {
    zed::report(parsed.error());
    return 2;
  }
  return zed::play(parsed.value(), static_cast<int>(argv.size()), argv.data());
}

}  // extern "C"
