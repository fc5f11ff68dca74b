// The intro in a web page. zedoriay.js calls zed_play() with the page's
// options, spelled as on the command line, once the module has been put
// beside the program and (for a real-time run) the page's audio has been
// started by a gesture. zed_play() returns when the show is over; in
// between it yields to the browser at every wait.
//
// Headless runs take the desktop's virtual clock and card, so that their
// trace, frame for frame, is the desktop's; they yield to the page every
// few hundred retraces. Their trace is kept in a file of the program's
// memory, which the page shows when the run has ended.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "intro/machine.hpp"
#include "intro/timeline.hpp"
#include "platform/frame.hpp"
#include "platform/options.hpp"
#include "platform/sound_card.hpp"
#include "platform/virtual_clock.hpp"
#include "platform/web/browser_clock.hpp"
#include "platform/web/web_audio_card.hpp"
#include "platform/web/web_keyboard.hpp"
#include "platform/web/web_screen.hpp"

namespace zed {
namespace {

constexpr const char* trace_path = "/zedoriay-trace.jsonl";
// A headless run hands the page a turn this often (about 3.7 s of show).
constexpr std::uint64_t headless_yield_retraces = 256;
// The closing message stays up 10 s, or until a key is pressed.
constexpr std::uint64_t closing_message_retraces = 701;

WebScreen screen;
WebKeyboard keyboard;

class WebHub final : public RetraceListener {
 public:
  WebHub(const Options& options, Machine& machine, SoundCard& card)
      : options_(options), machine_(machine), card_(card) {}

  void on_retrace(std::uint64_t k) override {
    if (options_.quit_at && k >= *options_.quit_at) throw QuitRequest{};
    for (const auto& key : options_.keys) {
      if (key.retrace == k) machine_.keyboard.key_event(key.scan_code);
    }
    if (!options_.headless) {
      if (const auto code = keyboard.next()) machine_.keyboard.key_event(*code);
    }
    card_.on_retrace(k);
    frame_.capture(machine_.video, k);
    if (options_.trace_frames) machine_.trace.frame(frame_crc(frame_));
    screen.on_frame(frame_);
    if (options_.headless && k % headless_yield_retraces == 0) emscripten_sleep(0);
  }

 private:
  const Options& options_;
  Machine& machine_;
  SoundCard& card_;
  Frame frame_{};
};

void type_command_line(TextScreen& text, const std::vector<std::string>& args) {
  std::string line = "$ zedoriay";
  for (std::size_t i = 1; i < args.size(); ++i) line += " " + args[i];
  line += "\r\n";
  for (char c : line) text.put(static_cast<std::uint8_t>(c));
}

int play(const Options& options, const std::vector<std::string>& args) {
  std::unique_ptr<RetraceClock> clock;
  if (options.headless) {
    clock = std::make_unique<VirtualClock>();
  } else {
    clock = std::make_unique<BrowserClock>();
  }
  std::unique_ptr<SoundCard> card;
  if (options.no_sound) {
    card = make_sound_card(SoundCardKind::none, *clock);
  } else if (options.headless) {
    card = make_sound_card(SoundCardKind::virtual_card, *clock);
  } else {
    card = make_web_audio_card();
  }
  std::FILE* trace_out = nullptr;
  if (options.headless || options.trace_file) trace_out = std::fopen(trace_path, "w");
  Trace trace(trace_out, clock.get());
  Console console(stdout);
  auto machine = std::make_unique<Machine>(*clock, *card, console, trace);
  WebHub hub(options, *machine, *card);
  clock->set_listener(&hub);
  type_command_line(machine->video.text_screen(), args);
  if (!options.headless) keyboard.listen();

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
  if (trace_out != nullptr) std::fclose(trace_out);
  return code;
}

}  // namespace
}  // namespace zed

extern "C" {

// Plays the intro with the options in `command_line` (separated by spaces,
// as on the desktop's command line); returns the exit code.
EMSCRIPTEN_KEEPALIVE int zed_play(const char* command_line) {
  std::vector<std::string> args{"zedoriay"};
  std::istringstream words(command_line != nullptr ? command_line : "");
  for (std::string w; words >> w;) args.push_back(w);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const zed::ParseResult parsed = zed::parse_options(static_cast<int>(argv.size()), argv.data());
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zedoriay: %s\n", parsed.error.c_str());
    return 2;
  }
  return zed::play(parsed.options, args);
}

// The newest frame as RGBA, converted if it is new: its width (320 or 640;
// 200 or 400 rows), or 0 when nothing changed since the last call.
EMSCRIPTEN_KEEPALIVE int zed_screen_update() { return zed::screen.update(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zed_screen_rgba() { return zed::screen.rgba(); }

// Where the run's trace is kept, for the page to show.
EMSCRIPTEN_KEEPALIVE const char* zed_trace_path() { return zed::trace_path; }

}  // extern "C"
