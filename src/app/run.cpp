#include "app/run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/start_screen.hpp"
#include "art/greeting_pictures.hpp"
#include "intro/texts.hpp"
#include "intro/timeline.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/song/xmp_engine.hpp"

namespace zed {
namespace {

// The card, its sound going nowhere, to the virtual output (whose sound a
// recording takes) or to the host's.
std::unique_ptr<SoundCard> make_card(const Options& options, const HostParts& host, const RetraceClock& clock,
                                     VirtualOutput*& virtual_output) {
  std::unique_ptr<AudioOutput> output;
  if (options.no_sound) {
    output = std::make_unique<NoOutput>();
  } else if (runs_in_virtual_time(options)) {
    auto v = std::make_unique<VirtualOutput>(clock);
    virtual_output = v.get();
    output = std::move(v);
  } else {
    output = host.real_output(clock);
  }
  return std::make_unique<SoundCard>(std::make_unique<XmpEngine>(), std::move(output));
}

std::unique_ptr<RetraceClock> make_clock(const Options& options, const HostParts& host) {
  if (runs_in_virtual_time(options)) return std::make_unique<VirtualClock>();
  return host.real_clock();
}

}  // namespace

void report(std::string_view failure) {
  for (std::size_t start = 0; start <= failure.size();) {
    const std::size_t end = std::min(failure.find('\n', start), failure.size());
    const std::string_view line = failure.substr(start, end - start);
    std::fprintf(stderr, "zedoriay: %.*s\n", static_cast<int>(line.size()), line.data());
    start = end + 1;
  }
}

bool runs_in_virtual_time(const Options& options) {
  return options.headless || options.record_file.has_value() || options.dump_frames.has_value();
}

TraceFile::~TraceFile() {
  if (owned_ && f_ != nullptr) std::fclose(f_);
}

// A named pipe must have a reader already (as a pipe to another program
// has): opening one without would wait for ever.
Result<TraceFile> TraceFile::open(const std::optional<std::string>& name) {
  TraceFile trace;
  if (!name) return trace;
  if (*name == "-") {
    trace.f_ = stdout;
    trace.name_ = "(standard output)";
    return trace;
  }
  const std::string failed = "cannot write the trace file " + *name + ": ";
  struct stat info {};
  const bool pipe = ::stat(name->c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
  const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (pipe ? O_NONBLOCK : 0), 0666);
  if (fd < 0 && pipe && errno == ENXIO) return Failure{failed + "no program reads from this named pipe"};
  if (fd < 0) return Failure{failed + std::strerror(errno)};
  if (pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    return Failure{failed + std::strerror(error)};
  }
  trace.f_ = f;
  trace.owned_ = true;
  trace.name_ = *name;
  return trace;
}

Run::Run(const Options& options, const ChosenGreeting& greeting, HostParts host, Console& console,
         const TraceFile& trace)
    : trace_file_(trace),
      clock_(make_clock(options, host)),
      card_(make_card(options, host, *clock_, virtual_output_)),
      trace_(trace.file(), clock_.get()),
      machine_(std::make_unique<Machine>(*clock_, *card_, console, trace_, draw_pictures(picture_texts(greeting.greeting)))),
      hub_(options, *machine_, *card_, std::move(host.input)),
      frame_trace_(trace_),
      holds_closing_message_(host.holds_closing_message),
      key_pressed_(std::move(host.key_pressed)),
      module_missing_(std::move(host.module_missing)) {
  machine_->texts = intro_texts(greeting.greeting);
  machine_->music.module_file = std::move(host.module_file);
  if (options.trace_frames) hub_.add_sink(&frame_trace_);
  for (FrameSink* sink : host.sinks) hub_.add_sink(sink);
  clock_->set_listener(&hub_);
}

Run::~Run() {
  clock_->set_listener(nullptr);
  if (virtual_output_ != nullptr) virtual_output_->set_sink(nullptr);
  card_->shut_down();
}

void Run::record_into(FrameSink* frames, AudioSink* sound) {
  if (frames != nullptr) hub_.add_sink(frames);
  if (sound != nullptr && virtual_output_ != nullptr) virtual_output_->set_sink(sound);
}

// The closing message stays up as long in a recording as in a window
// where no key is pressed. Where a key ends it sooner, the keys of the
// intro itself don't count.
void Run::hold_closing_message() {
  if (key_pressed_) key_pressed_();
  const std::uint64_t until = clock_->retrace() + closing_message_retraces;
  while (clock_->retrace() < until && !(key_pressed_ && key_pressed_())) clock_->wait_next_retrace();
}

int Run::run() {
  try {
    clock_->start();
    const int code = run_intro(*machine_);
    if (holds_closing_message_) hold_closing_message();
    frames_ = clock_->retrace() + 1;
    return code;
  } catch (const QuitRequest&) {
    trace_.exit(0);
    frames_ = clock_->retrace();  // the retrace that ended the run has no frame
    ended_early_ = true;
    quit_where_asked_ = hub_.quit_at_reached();
    return 0;
  }
}

Result<> Run::finish() const {
  // The intro's own message says only that the module could not be
  // loaded; the user or a script learns why here, or where it was looked
  // for when no place held it. The run went on without music, as it
  // should: no failure of the run.
  if (const std::string why = card_->load_failure(); !why.empty()) report(module_missing_.empty() ? why : module_missing_);
  const Result<> written = trace_.written();
  if (!written) return Failure{"cannot write the trace file " + trace_file_.name() + ": " + written.error()};
  return {};
}

}  // namespace zed
