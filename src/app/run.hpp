#pragma once
// One run of the intro, wired the same way in every host: the clock and
// the sound card (the virtual ones for a headless run or a recording),
// the trace with its frame events, the machine, and the hub that serves
// every retrace. A host supplies only what is its own: its real-time
// clock and sound output, its input, where its frames are shown, and the key that
// ends the closing message.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/greeting_choice.hpp"
#include "app/options.hpp"
#include "app/retrace_hub.hpp"
#include "core/console.hpp"
#include "core/frame.hpp"
#include "core/result.hpp"
#include "core/retrace_clock.hpp"
#include "core/trace.hpp"
#include "intro/machine.hpp"
#include "platform/headless/frame_trace.hpp"
#include "platform/headless/virtual_output.hpp"
#include "sound/sound_card.hpp"

namespace zed {

// Says a failure to the user, once, on standard error, in every host:
// each of its lines after the program's name.
void report(std::string_view failure);

// Headless runs and recordings (and their raw frames) run on the virtual
// clock and sound output; every other run in real time on the host's.
bool runs_in_virtual_time(const Options& options);

struct HostParts {
  // The clock and sound output of a run in real time.
  std::function<std::unique_ptr<RetraceClock>()> real_clock;
  std::function<std::unique_ptr<AudioOutput>(const RetraceClock&)> real_output;
  // Called at every retrace: hands the host's key events to the keyboard;
  // false ends the run. May be empty.
  RetraceHub::HostInput input;
  // Where the frames go after the frame trace, in this order; not owned.
  std::vector<FrameSink*> sinks;
  // Whether the closing message is held (10 s) once the intro is over,
  // and the key that ends it sooner (empty: none does).
  bool holds_closing_message = false;
  std::function<bool()> key_pressed;
  // The module the host found for the intro (empty: ZEDORI.MOD in the
  // current folder), and what to say instead of why the load failed when
  // no place held it (empty: the load's reason).
  std::string module_file;
  std::string module_missing;
};

// The trace's file: standard output for "-", or a file (a named pipe must
// have its reader already); closed with the object when it was opened.
class TraceFile {
 public:
  TraceFile() = default;
  ~TraceFile();
  TraceFile(TraceFile&& other) noexcept : f_(other.f_), owned_(other.owned_), name_(std::move(other.name_)) {
    other.f_ = nullptr;
  }
  TraceFile& operator=(TraceFile&& other) noexcept {
    std::swap(f_, other.f_);
    std::swap(owned_, other.owned_);
    std::swap(name_, other.name_);
    return *this;
  }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // No file for no name.
  static Result<TraceFile> open(const std::optional<std::string>& name);
  [[nodiscard]] std::FILE* file() const { return f_; }
  [[nodiscard]] bool is_standard_output() const { return f_ == stdout; }
  // How a message names it.
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::FILE* f_ = nullptr;
  bool owned_ = false;
  std::string name_;
};

class Run {
 public:
  // The run plays the chosen greeting: its pictures, its texts, its music.
  // The trace is not owned; console and trace outlive the run.
  Run(const Options& options, const ChosenGreeting& greeting, HostParts host, Console& console, const TraceFile& trace);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Machine& machine() { return *machine_; }
  // A recording takes the frames after every other sink, and the sound.
  // Neither is owned.
  void record_into(FrameSink* frames, AudioSink* sound);

  // Runs the intro from retrace 0 and holds its closing message where one
  // is shown; returns the exit code. A quit ends it with code 0.
  int run();
  // After the run: says why the module could not be played when the
  // intro said so (the run goes on without music), and fails when the
  // trace could not be written (the run then exits 1).
  [[nodiscard]] Result<> finish() const;

  // True when the run was ended before the intro's end (a stop signal, a
  // closed window, --quit-at, a recording that could not go on).
  [[nodiscard]] bool ended_early() const { return ended_early_; }
  // True when it ended at the retrace --quit-at asked for.
  [[nodiscard]] bool quit_where_asked() const { return quit_where_asked_; }
  // The frames the run presented.
  [[nodiscard]] std::uint64_t frames() const { return frames_; }

 private:
  void hold_closing_message();

  const TraceFile& trace_file_;
  std::unique_ptr<RetraceClock> clock_;
  VirtualOutput* virtual_output_ = nullptr;  // owned by the card, when it has one
  std::unique_ptr<SoundCard> card_;
  Trace trace_;
  std::unique_ptr<Machine> machine_;
  RetraceHub hub_;
  FrameTraceSink frame_trace_;
  bool holds_closing_message_;
  std::function<bool()> key_pressed_;
  std::string module_missing_;
  std::uint64_t frames_ = 0;
  bool ended_early_ = false;
  bool quit_where_asked_ = false;
};

}  // namespace zed
