// The intro in a web page. The page (page.js) calls zed_play() with the
// page's options, spelled as on the command line, once the module has been
// put beside the program and, for a real-time run, the page's audio has
// been started by a gesture. zed_play() returns when the show is over; in
// between it yields to the browser at every wait.
//
// Headless runs take the desktop's virtual clock and card and its frame
// trace, so that their trace is the desktop's, frame for frame; they hand
// the page a turn every few hundred retraces. Their trace is kept in a file
// of the program's memory, which the page shows when the run has ended.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/retrace_hub.hpp"
#include "app/start_screen.hpp"
#include "core/frame.hpp"
#include "intro/machine.hpp"
#include "intro/timeline.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/headless/virtual_output.hpp"
#include "platform/media/frame_trace.hpp"
#include "platform/song/xmp_engine.hpp"
#include "platform/web/browser_clock.hpp"
#include "platform/web/page.hpp"
#include "platform/web/web_audio_output.hpp"
#include "platform/web/web_keyboard.hpp"
#include "platform/web/web_screen.hpp"
#include "sound/sound_card.hpp"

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

std::unique_ptr<SoundCard> make_card(const Options& options, const RetraceClock& clock) {
  std::unique_ptr<AudioOutput> output;
  if (options.no_sound) {
    output = std::make_unique<NoOutput>();
  } else if (options.headless) {
    output = std::make_unique<VirtualOutput>(clock);
  } else {
    output = make_web_audio_output();
  }
  return std::make_unique<SoundCard>(std::make_unique<XmpEngine>(), std::move(output));
}

std::unique_ptr<RetraceClock> make_clock(const Options& options) {
  if (options.headless) return std::make_unique<VirtualClock>();
  return std::make_unique<BrowserClock>();
}

struct TraceFile {
  std::FILE* f = nullptr;
  ~TraceFile() {
    if (f != nullptr) std::fclose(f);
  }
};

int play(const Options& options, int argc, const char* const* argv) {
  const std::unique_ptr<RetraceClock> clock = make_clock(options);
  const std::unique_ptr<SoundCard> card = make_card(options, *clock);
  TraceFile trace_file;
  if (options.headless || options.trace_frames) trace_file.f = std::fopen(page_trace_path, "w");
  Trace trace(trace_file.f, clock.get());
  FileConsole console(stdout);
  const auto machine = std::make_unique<Machine>(*clock, *card, console, trace);
  // Keys come from the page only when it shows the run.
  RetraceHub hub(options, *machine, *card, [&options](KeyboardController& keyboard) {
    if (options.headless) return true;
    while (const auto code = page_keyboard().next()) keyboard.key_event(*code);
    return true;
  });
  PageTurns turns;
  FrameTraceSink frame_trace(trace);
  if (options.trace_frames) hub.add_sink(&frame_trace);
  WebKeyboard& keyboard = page_keyboard();
  if (options.headless) {
    hub.add_sink(&turns);
  } else {
    hub.add_sink(&page_screen());
    keyboard.listen();
  }
  keyboard.clear();
  clock->set_listener(&hub);
  type_command_line(machine->video.text_screen(), argc, argv);

  int code = 0;
  try {
    clock->start();
    code = run_intro(*machine);
    if (!options.headless) {
      keyboard.key_pressed();  // keys of the intro itself don't count
      const std::uint64_t until = clock->retrace() + closing_message_retraces;
      while (clock->retrace() < until && !keyboard.key_pressed()) clock->wait_next_retrace();
    }
  } catch (const QuitRequest&) {
    trace.exit(0);
  }
  clock->set_listener(nullptr);
  card->shut_down();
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
    std::fprintf(stderr, "zedoriay: %s\n", parsed.error().c_str());
    return 2;
  }
  return zed::play(parsed.value(), static_cast<int>(argv.size()), argv.data());
}

}  // extern "C"
