#include "platform/session.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "intro/machine.hpp"
#include "intro/timeline.hpp"
#include "platform/frame.hpp"
#include "platform/png_writer.hpp"
#include "platform/real_clock.hpp"
#include "platform/recorder.hpp"
#include "platform/sound_card.hpp"
#include "platform/virtual_clock.hpp"
#include "platform/window.hpp"

namespace zed {
namespace {

std::atomic<bool> stop_requested{false};

extern "C" void on_stop_signal(int) { stop_requested.store(true); }

// Everything that happens at the start of a retrace, in this order: the
// end of the run if it was asked for, input, sound, then the frame.
class RetraceHub final : public RetraceListener {
 public:
  RetraceHub(const Options& options, Machine& machine, SoundCard& card, Window* window)
      : options_(options), machine_(machine), card_(card), window_(window) {}

  void on_retrace(std::uint64_t k) override {
    if (stop_requested.load()) throw QuitRequest{};
    if (options_.quit_at && k >= *options_.quit_at) throw QuitRequest{};
    if (window_ != nullptr && !window_->pump(machine_.keyboard)) throw QuitRequest{};
    for (const auto& key : options_.keys) {
      if (key.retrace == k) machine_.keyboard.key_event(key.scan_code);
    }
    card_.on_retrace(k);
    frame_.capture(machine_.video, k);
    if (options_.trace_frames) machine_.trace.frame(frame_crc(frame_));
    for (const auto& s : options_.snapshots) {
      if (s.retrace != k) continue;
      const std::string error = write_png(s.file, frame_);
      if (!error.empty()) std::fprintf(stderr, "zedoriay: %s\n", error.c_str());
    }
    if (window_ != nullptr) window_->on_frame(frame_);
    if (recorder_ != nullptr) recorder_->on_frame(frame_);
  }

  void set_recorder(FrameSink* recorder) { recorder_ = recorder; }

 private:
  const Options& options_;
  Machine& machine_;
  SoundCard& card_;
  Window* window_;
  FrameSink* recorder_ = nullptr;
  Frame frame_{};
};

// What a user would have seen in the console before the intro took over.
void type_command_line(TextScreen& screen, int argc, const char* const* argv) {
  std::string line = "$ zedoriay";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  line += "\r\n";
  for (char c : line) screen.put(static_cast<std::uint8_t>(c));
}

// A recording holds the closing message as long as a window would.
constexpr std::uint64_t closing_message_retraces = 701;

void hold_closing_message(RetraceClock& clock) {
  const std::uint64_t until = clock.retrace() + closing_message_retraces;
  while (clock.retrace() < until) clock.wait_next_retrace();
}

// How many frames the recording the options ask for will have. The show
// follows the song, so the only way to know is to run it once, unseen and
// unheard, on a virtual clock of its own.
std::uint64_t count_recorded_retraces(const Options& options) {
  Options unseen = options;
  unseen.snapshots.clear();
  unseen.trace_frames = false;
  VirtualClock clock;
  std::unique_ptr<SoundCard> card =
      make_sound_card(options.no_sound ? SoundCardKind::none : SoundCardKind::virtual_card, clock);
  Console console(nullptr);
  Trace trace;
  auto machine = std::make_unique<Machine>(clock, *card, console, trace);
  RetraceHub hub(unseen, *machine, *card, nullptr);
  clock.set_listener(&hub);
  std::uint64_t frames = 0;
  try {
    clock.start();
    run_intro(*machine);
    hold_closing_message(clock);
    frames = clock.retrace() + 1;
  } catch (const QuitRequest&) {
    // The retrace that ended the run has no frame.
    frames = clock.retrace();
  }
  clock.set_listener(nullptr);
  card->shut_down();
  return frames;
}

struct TraceFile {
  std::FILE* f = nullptr;
  bool owned = false;
  ~TraceFile() {
    if (owned && f != nullptr) std::fclose(f);
  }
};

}  // namespace

int run_session(const Options& options, int argc, const char* const* argv) {
  // A recording is checked before anything else runs, and is made on the
  // virtual clock with the virtual card, without a window.
  const bool recording = options.record_file.has_value();
  std::unique_ptr<Recorder> recorder;
  if (recording) {
    RecorderOptions recorder_options;
    if (::isatty(::fileno(stderr)) != 0) recorder_options.progress = stderr;
    std::string error;
    recorder = Recorder::open(*options.record_file, recorder_options, error);
    if (!recorder) {
      std::fprintf(stderr, "zedoriay: %s\n", error.c_str());
      return 1;
    }
    if (recorder_options.progress != nullptr) recorder->set_expected_retraces(count_recorded_retraces(options));
  }

  TraceFile trace_file;
  if (options.trace_file) {
    if (*options.trace_file == "-") {
      trace_file.f = stdout;
    } else {
      trace_file.f = std::fopen(options.trace_file->c_str(), "w");
      trace_file.owned = true;
      if (trace_file.f == nullptr) {
        std::fprintf(stderr, "zedoriay: cannot write the trace file %s\n", options.trace_file->c_str());
        return 1;
      }
    }
  }

  std::unique_ptr<Window> window;
  if (!options.headless && !recording) {
    std::string error;
    window = Window::open(WindowOptions{options.fullscreen, options.scale}, error);
    if (!window) {
      std::fprintf(stderr, "zedoriay: %s (use --headless to run without a window)\n", error.c_str());
      return 1;
    }
  }

  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);

  std::unique_ptr<RetraceClock> clock;
  if (options.headless || recording) {
    clock = std::make_unique<VirtualClock>();
  } else {
    clock = std::make_unique<RealClock>(&stop_requested);
  }
  const SoundCardKind kind = options.no_sound ? SoundCardKind::none
                             : options.headless || recording ? SoundCardKind::virtual_card
                                                : SoundCardKind::sdl_audio;
  std::unique_ptr<SoundCard> card = make_sound_card(kind, *clock);

  // The intro's console writes to standard output unless the trace does.
  Console console(trace_file.f == stdout ? nullptr : stdout);
  Trace trace(trace_file.f, clock.get());
  auto machine = std::make_unique<Machine>(*clock, *card, console, trace);
  type_command_line(machine->video.text_screen(), argc, argv);
  RetraceHub hub(options, *machine, *card, window.get());
  clock->set_listener(&hub);
  if (recorder) {
    hub.set_recorder(recorder.get());
    card->set_audio_sink(recorder.get());
  }

  int code = 0;
  try {
    clock->start();
    code = run_intro(*machine);
    if (window) {
      // The closing message stays up until a key, the window's close or 10 s.
      window->key_pressed();
      const std::uint64_t until = clock->retrace() + 701;
      while (clock->retrace() < until && !window->key_pressed()) clock->wait_next_retrace();
    } else if (recorder) {
      hold_closing_message(*clock);
    }
  } catch (const QuitRequest&) {
    trace.exit(0);
    code = 0;
  }
  clock->set_listener(nullptr);
  card->set_audio_sink(nullptr);
  card->shut_down();
  if (recorder) {
    // A quit ends the recording too: what was rendered is kept.
    const std::string error = recorder->finish();
    if (!error.empty()) {
      std::fprintf(stderr, "zedoriay: %s\n", error.c_str());
      return 1;
    }
  }
  return code;
}

}  // namespace zed
