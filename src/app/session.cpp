#include "app/session.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/greeting_choice.hpp"
#include "app/greeting_commands.hpp"
#include "app/module_location.hpp"
#include "app/output_check.hpp"
#include "app/run.hpp"
#include "app/start_screen.hpp"
#include "app/stop_signals.hpp"
#include "display/frame_capture.hpp"
#include "intro/texts.hpp"
#include "platform/desktop/pulse_audio.hpp"
#include "platform/desktop/real_clock.hpp"
#include "platform/desktop/window.hpp"
#include "platform/headless/file_console.hpp"
#include "platform/media/frame_dump.hpp"
#include "platform/media/recorder.hpp"
#include "platform/headless/snapshots.hpp"

namespace zed {
namespace {

// What the desktop opens before a run; each is absent when not asked for.
struct Outputs {
  std::unique_ptr<Window> window;
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<FrameDump> dump;
  TraceFile trace;
};

// The desktop's clock and card, its window's input and picture, the
// module it found; a stop signal ends the run in every mode.
HostParts desktop_parts(const ModuleLocation& module, Window* window, std::vector<FrameSink*> sinks, bool records) {
  HostParts host;
  host.module_file = module.path;
  host.module_missing = module_not_found(module);
  host.real_clock = [window] {
    auto clock = std::make_unique<RealClock>(&stop_requested());
    if (window != nullptr) {
      clock->wake_for(window->input_descriptor(), [window] { return window->input_held(); }, stop_descriptor());
    }
    return clock;
  };
  host.real_output = [](const RetraceClock& clock) { return make_window_output(clock); };
  host.input = [window](KeyboardController& keyboard) {
    return !stop_requested().load() && (window == nullptr || window->pump(keyboard));
  };
  if (window != nullptr) sinks.push_back(window);
  host.sinks = std::move(sinks);
  host.holds_closing_message = window != nullptr || records;
  if (window != nullptr) host.key_pressed = [window] { return window->key_pressed(); };
  return host;
}

bool records(const Options& options) { return options.record_file.has_value() || options.dump_frames.has_value(); }

// How many frames the recording the options ask for will have. The show
// follows the song, so the only way to know is to run it once, unseen and
// unheard, on a virtual clock of its own.
std::uint64_t count_recorded_retraces(const Options& options, const ChosenGreeting& greeting,
                                      const ModuleLocation& module) {
  Options unseen = options;
  unseen.snapshots.clear();
  unseen.trace_frames = false;
  FileConsole console(nullptr);
  const TraceFile no_trace;
  Run run(unseen, greeting, desktop_parts(module, nullptr, {}, true), console, no_trace);
  run.run();
  return run.frames();
}

Result<std::unique_ptr<Window>> open_window(const Options& options) {
  if (runs_in_virtual_time(options)) return std::unique_ptr<Window>();
  Result<std::unique_ptr<Window>> opened = Window::open(WindowOptions{options.fullscreen, options.scale});
  if (!opened) {
    return Failure{opened.error() + "; use --headless to run without a window, or --record FILE.mp4 to record"};
  }
  if (!opened.value()->notice().empty()) report(opened.value()->notice());
  return opened;
}

// A recording is made on the virtual clock with the virtual card, without
// a window; on a terminal it shows its progress.
Result<std::unique_ptr<Recorder>> open_recorder(const Options& options, const ChosenGreeting& greeting,
                                                const ModuleLocation& module) {
  if (!options.record_file) return std::unique_ptr<Recorder>();
  RecorderOptions recorder_options;
  if (::isatty(::fileno(stderr)) != 0) recorder_options.progress = stderr;
  Result<std::unique_ptr<Recorder>> opened = Recorder::open(*options.record_file, recorder_options);
  if (opened && recorder_options.progress != nullptr) {
    opened.value()->set_expected_retraces(count_recorded_retraces(options, greeting, module));
  }
  return opened;
}

Result<Outputs> open_outputs(const Options& options, const ChosenGreeting& greeting, const ModuleLocation& module) {
  Outputs outputs;
  Result<std::unique_ptr<Window>> window = open_window(options);
  if (!window) return Failure{window.error()};
  outputs.window = std::move(window.value());
  Result<std::unique_ptr<Recorder>> recorder = open_recorder(options, greeting, module);
  if (!recorder) return Failure{recorder.error()};
  outputs.recorder = std::move(recorder.value());
  if (options.dump_frames) {
    Result<std::unique_ptr<FrameDump>> dump = FrameDump::open(*options.dump_frames);
    if (!dump) return Failure{dump.error()};
    outputs.dump = std::move(dump.value());
  }
  Result<TraceFile> trace = TraceFile::open(options.trace_file);
  if (!trace) return Failure{trace.error()};
  outputs.trace = std::move(trace.value());
  return outputs;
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

std::vector<SnapshotRequest> snapshot_requests(const Options& options) {
  std::vector<SnapshotRequest> requests;
  for (const auto& s : options.snapshots) requests.push_back({s.retrace, s.file});
  return requests;
}

struct Played {
  int code = 0;
  bool ended_early = false;
  bool quit_where_asked = false;
  std::uint64_t frames = 0;
};

Played play(const Options& options, const ChosenGreeting& greeting, const ModuleLocation& module, Outputs& outputs,
            int argc, const char* const* argv) {
  // The intro's console writes to standard output unless the trace does.
  FileConsole file_console(outputs.trace.is_standard_output() ? nullptr : stdout);
  ConsoleBesideProgress console(file_console, outputs.recorder.get());
  SnapshotSink snapshots(snapshot_requests(options));
  std::vector<FrameSink*> sinks;
  if (!options.snapshots.empty()) sinks.push_back(&snapshots);
  Run run(options, greeting, desktop_parts(module, outputs.window.get(), std::move(sinks), records(options)), console,
          outputs.trace);
  type_command_line(run.machine().video.text_screen(), argc, argv);
  run.record_into(outputs.recorder.get(), outputs.recorder.get());
  run.record_into(outputs.dump.get(), outputs.dump.get());
  Played played;
  played.code = run.run();
  played.ended_early = run.ended_early();
  played.quit_where_asked = run.quit_where_asked();
  played.frames = run.frames();
  if (played.ended_early) {
    // The retrace that ended the run began, and memory holds its frame:
    // a snapshot asked for at it is taken, as at the intro's own end.
    Frame last{};
    capture_frame(last, run.machine().video, played.frames);
    snapshots.on_frame(last);
  }
  if (outputs.window != nullptr && !outputs.window->standing()) report(outputs.window->standing().error());
  if (const Result<> finished = run.finish(); !finished) {
    report(finished.error());
    played.code = 1;
  }
  if (const Result<> written = snapshots.finish(); !written) {
    report(written.error());
    played.code = 1;
  }
  return played;
}

// A recording that ended where the user asked (the intro's end, or
// --quit-at) takes its name. What a run cut short (a signal, a failure)
// had rendered is kept under a name that says it is partial, and the
// target stays as it was; so is the target when not a frame was asked for.
Result<> finish_recording(const Options& options, Recorder& recorder, const Played& played) {
  if (!played.ended_early || (played.quit_where_asked && played.frames > 0)) return recorder.finish();
  const Result<std::string> partial = recorder.finish_partial();
  if (!partial) return Failure{partial.error()};
  if (partial.value().empty()) {
    report("the recording ended before its first frame: nothing was recorded, " + *options.record_file + " is untouched");
  } else {
    report("the recording ended early: what was recorded is in " + partial.value() + ", " + *options.record_file +
           " is untouched");
  }
  return {};
}

}  // namespace

int run_session(const Options& options, int argc, const char* const* argv) {
  if (options.check_window) {
    const Result<> window = can_open_window();
    if (!window) report(window.error());
    return window ? 0 : 1;
  }
  // A greeting that cannot be played is refused before anything plays or
  // any file is written.
  const Result<ChosenGreeting> greeting = choose_greeting(options);
  if (!greeting) {
    report(greeting.error());
    return 2;
  }
  if (const std::optional<int> code = run_greeting_command(options, greeting.value())) return *code;
  const ModuleLocation module = locate_module(greeting.value().music_file);
  if (const Result<> outputs = check_outputs(options, module.path); !outputs) {
    report(outputs.error());
    return 2;
  }
  if (const Result<> writable = check_writable(options); !writable) {
    report(writable.error());
    return 1;
  }
  Result<Outputs> outputs = open_outputs(options, greeting.value(), module);
  if (!outputs) {
    report(outputs.error());
    return 1;
  }
  const Played played = play(options, greeting.value(), module, outputs.value(), argc, argv);
  if (outputs.value().dump) {
    if (const Result<> finished = outputs.value().dump->finish(); !finished) {
      report(finished.error());
      return 1;
    }
  }
  if (outputs.value().recorder) {
    if (const Result<> finished = finish_recording(options, *outputs.value().recorder, played); !finished) {
      report(finished.error());
      return 1;
    }
  }
  return played.code;
}

}  // namespace zed
