#include "app/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/output_check.hpp"
#include "app/retrace_hub.hpp"
#include "app/start_screen.hpp"
#include "app/stop_signals.hpp"
#include "art/greeting_pictures.hpp"
#include "core/frame.hpp"
#include "intro/machine.hpp"
#include "intro/texts.hpp"
#include "intro/timeline.hpp"
#include "platform/desktop/pulse_audio.hpp"
#include "platform/desktop/real_clock.hpp"
#include "platform/desktop/window.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/media/frame_dump.hpp"
#include "platform/media/frame_trace.hpp"
#include "platform/media/recorder.hpp"
#include "platform/media/snapshots.hpp"
#include "platform/xmp/sound_card.hpp"

namespace zed {
namespace {

void report(const std::string& failure) { std::fprintf(stderr, "zedoriay: %s\n", failure.c_str()); }

std::vector<SnapshotRequest> snapshot_requests(const Options& options) {
  std::vector<SnapshotRequest> requests;
  for (const auto& s : options.snapshots) requests.push_back({s.retrace, s.file});
  return requests;
}

// The closing message stays up as long in a recording as in a window
// where no key is pressed. In a window a key ends it sooner.
void hold_closing_message(RetraceClock& clock, Window* window) {
  if (window != nullptr) window->key_pressed();  // keys of the intro itself don't count
  const std::uint64_t until = clock.retrace() + closing_message_retraces;
  while (clock.retrace() < until && !(window != nullptr && window->key_pressed())) clock.wait_next_retrace();
}

// Headless runs and recordings (and their raw frames) run on the virtual
// clock and card.
bool records(const Options& options) { return options.record_file.has_value() || options.dump_frames.has_value(); }
bool runs_in_virtual_time(const Options& options) { return options.headless || records(options); }

std::unique_ptr<SoundCard> make_card(const Options& options, const RetraceClock& clock) {
  if (options.no_sound) return make_no_card();
  return runs_in_virtual_time(options) ? make_virtual_card(&clock) : make_window_sound_card(clock);
}

std::unique_ptr<RetraceClock> make_clock(const Options& options) {
  if (runs_in_virtual_time(options)) return std::make_unique<VirtualClock>();
  return std::make_unique<RealClock>(&stop_requested());
}

// One run of the intro: the clock, the card, the trace and the machine,
// wired to the hub that serves every retrace.
class Show {
 public:
  Show(const Options& options, Console& console, std::FILE* trace_out, Window* window)
      : clock_(make_clock(options)),
        card_(make_card(options, *clock_)),
        trace_(trace_out, clock_.get()),
        machine_(std::make_unique<Machine>(*clock_, *card_, console, trace_, draw_pictures(default_picture_texts()))),
        hub_(options, *machine_, *card_,
             [window](KeyboardController& keyboard) {
               return !stop_requested().load() && (window == nullptr || window->pump(keyboard));
             }),
        snapshots_(snapshot_requests(options), report),
        frame_trace_(trace_),
        window_(window),
        holds_closing_message_(window != nullptr || records(options)) {
    if (options.trace_frames) hub_.add_sink(&frame_trace_);
    if (!options.snapshots.empty()) hub_.add_sink(&snapshots_);
    if (window != nullptr) hub_.add_sink(window);
    clock_->set_listener(&hub_);
  }
  ~Show() {
    clock_->set_listener(nullptr);
    card_->set_audio_sink(nullptr);
    card_->shut_down();
  }
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  Machine& machine() { return *machine_; }
  // The recorder (or the raw frames), if any, takes the frames after
  // every other sink, and the sound.
  template <class Sink>
  void record_into(Sink* sink) {
    if (sink == nullptr) return;
    hub_.add_sink(sink);
    card_->set_audio_sink(sink);
  }

  // Runs the intro from retrace 0 and holds its closing message where one
  // is shown; returns the exit code. A quit ends it with code 0.
  int run() {
    try {
      clock_->start();
      const int code = run_intro(*machine_);
      if (holds_closing_message_) hold_closing_message(*clock_, window_);
      frames_ = clock_->retrace() + 1;
      return code;
    } catch (const QuitRequest&) {
      trace_.exit(0);
      frames_ = clock_->retrace();  // the retrace that ended the run has no frame
      ended_early_ = true;
      return 0;
    }
  }
  // True when the run was ended before the intro's end (a stop signal, the
  // window closed, --quit-at, a recording that could not go on).
  [[nodiscard]] bool ended_early() const { return ended_early_; }
  // Reports every snapshot not written; true if all were.
  bool snapshots_written() { return snapshots_.all_written(); }
  // The errno of the trace's first failed write, 0 if none failed.
  [[nodiscard]] int trace_error() const { return trace_.write_error(); }
  // The frames the run presented.
  [[nodiscard]] std::uint64_t frames() const { return frames_; }
  // Why the module could not be played, when the intro said it could not.
  [[nodiscard]] std::string load_failure() const { return card_->load_failure(); }

 private:
  std::unique_ptr<RetraceClock> clock_;
  std::unique_ptr<SoundCard> card_;
  Trace trace_;
  std::unique_ptr<Machine> machine_;
  RetraceHub hub_;
  SnapshotSink snapshots_;
  FrameTraceSink frame_trace_;
  Window* window_;
  bool holds_closing_message_;
  std::uint64_t frames_ = 0;
  bool ended_early_ = false;
};

// How many frames the recording the options ask for will have. The show
// follows the song, so the only way to know is to run it once, unseen and
// unheard, on a virtual clock of its own.
std::uint64_t count_recorded_retraces(const Options& options) {
  Options unseen = options;
  unseen.snapshots.clear();
  unseen.trace_frames = false;
  FileConsole console(nullptr);
  Show show(unseen, console, nullptr, nullptr);
  show.run();
  return show.frames();
}

struct TraceFile {
  std::FILE* f = nullptr;
  bool owned = false;
  ~TraceFile() {
    if (owned && f != nullptr) std::fclose(f);
  }
};

// Opens the trace's file. A named pipe must have a reader already (as a
// pipe to another program has): opening one without would wait for ever.
Result<std::FILE*> open_trace_file(const std::string& name) {
  struct stat info {};
  const bool pipe = ::stat(name.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (pipe ? O_NONBLOCK : 0), 0666);
  if (fd < 0 && pipe && errno == ENXIO) {
    return Failure{"cannot write the trace file " + name + ": no program reads from this named pipe"};
  }
  if (fd < 0) return Failure{"cannot write the trace file " + name + ": " + std::strerror(errno)};
  if (pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    return Failure{"cannot write the trace file " + name + ": " + std::strerror(error)};
  }
  return f;
}

// The console of the intro, beside a recording's progress line on the
// same terminal: the progress line is ended before each message, so that
// no message lands in its middle.
class ConsoleBesideProgress final : public Console {
 public:
  ConsoleBesideProgress(Console& console, Recorder* recorder) : console_(console), recorder_(recorder) {}
  void write(std::string_view utf8) override {
    if (recorder_ != nullptr) recorder_->end_progress_line();
    console_.write(utf8);
  }

 private:
  Console& console_;
  Recorder* recorder_;
};

}  // namespace

int run_session(const Options& options, int argc, const char* const* argv) {
  // Before any file is made: a signal from here on leaves none behind.
  handle_stop_signals();
  if (options.check_window) {
    const Result<> window = can_open_window();
    if (!window) report(window.error());
    return window ? 0 : 1;
  }
  if (const Result<> outputs = check_outputs(options, module_file_name()); !outputs) {
    report(outputs.error());
    return 2;
  }

  std::unique_ptr<Window> window;
  if (!runs_in_virtual_time(options)) {
    Result<std::unique_ptr<Window>> opened = Window::open(WindowOptions{options.fullscreen, options.scale});
    if (!opened) {
      report(opened.error() + "; use --headless to run without a window, or --record FILE.mp4 to record");
      return 1;
    }
    window = std::move(opened.value());
    if (!window->notice().empty()) report(window->notice());
  }

  // A recording is made on the virtual clock with the virtual card,
  // without a window.
  std::unique_ptr<Recorder> recorder;
  if (options.record_file) {
    RecorderOptions recorder_options;
    if (::isatty(::fileno(stderr)) != 0) recorder_options.progress = stderr;
    Result<std::unique_ptr<Recorder>> opened = Recorder::open(*options.record_file, recorder_options);
    if (!opened) {
      report(opened.error());
      return 1;
    }
    recorder = std::move(opened.value());
    if (recorder_options.progress != nullptr) recorder->set_expected_retraces(count_recorded_retraces(options));
  }

  std::unique_ptr<FrameDump> dump;
  if (options.dump_frames) {
    Result<std::unique_ptr<FrameDump>> opened = FrameDump::open(*options.dump_frames);
    if (!opened) {
      report(opened.error());
      return 1;
    }
    dump = std::move(opened.value());
  }

  TraceFile trace_file;
  if (options.trace_file) {
    if (*options.trace_file == "-") {
      trace_file.f = stdout;
    } else {
      Result<std::FILE*> opened = open_trace_file(*options.trace_file);
      if (!opened) {
        report(opened.error());
        return 1;
      }
      trace_file.f = opened.value();
      trace_file.owned = true;
    }
  }

  // The intro's console writes to standard output unless the trace does.
  FileConsole file_console(trace_file.f == stdout ? nullptr : stdout);
  ConsoleBesideProgress console(file_console, recorder.get());
  int code = 0;
  bool ended_early = false;
  {
    Show show(options, console, trace_file.f, window.get());
    type_command_line(show.machine().video.text_screen(), argc, argv);
    show.record_into(recorder.get());
    show.record_into(dump.get());
    code = show.run();
    ended_early = show.ended_early();
    if (window != nullptr && !window->lost().empty()) report(window->lost());
    // The intro's own message says only that the module could not be
    // loaded; the user or a script learns why here.
    if (const std::string why = show.load_failure(); !why.empty()) report(why);
    if (!show.snapshots_written()) code = 1;
    if (show.trace_error() != 0) {
      report("cannot write the trace file " + (*options.trace_file == "-" ? std::string("(standard output)") : *options.trace_file) +
             ": " + std::strerror(show.trace_error()));
      code = 1;
    }
  }
  if (dump) {
    const Result<> finished = dump->finish();
    if (!finished) {
      report(finished.error());
      return 1;
    }
  }
  if (recorder && ended_early) {
    // What was rendered is kept, under a name that says it is partial;
    // the target stays as it was.
    const Result<std::string> partial = recorder->finish_partial();
    if (!partial) {
      report(partial.error());
      return 1;
    }
    if (partial.value().empty()) {
      report("the recording ended before its first frame: nothing was recorded, " + *options.record_file + " is untouched");
    } else {
      report("the recording ended early: what was recorded is in " + partial.value() + ", " + *options.record_file +
             " is untouched");
    }
  } else if (recorder) {
    const Result<> finished = recorder->finish();
    if (!finished) {
      report(finished.error());
      return 1;
    }
  }
  return code;
}

}  // namespace zed
