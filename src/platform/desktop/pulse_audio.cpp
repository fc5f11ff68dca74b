#include "platform/desktop/pulse_audio.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/desktop/ear_clock.hpp"
#include "platform/desktop/pulse_connection.hpp"
#include "platform/desktop/sdl_audio.hpp"

namespace zed {
namespace {

constexpr std::size_t frame_bytes = 4;  // stereo, 16 bits
constexpr double frames_per_ms = sample_rate / 1000.0;
// 128 ms in all between the card and the ear. The server splits it
// between the sink's own buffer and the stream's queue, keeping two
// smallest requests' worth between them: (128 - 2 x 5.3) / 2 = 59 ms for
// the sink, 69 ms queued. A sink with more of its own buffer renders less
// often, in larger pieces, and the stream is asked for what each render
// took: about 17 times a second, 2,800 frames at a time. (Requests of 2048
// frames left the sink 21 ms: it rendered 47 times a second, and the
// server woke 1.7 times as often as for a player whose sink had 60 ms.)
// A request still finds 59 ms left to answer in before the sink runs dry,
// as a loaded machine needs. The sound is heard that much later, but its
// heard position comes from the server's timing, so the pictures follow
// it all the same. PULSE_LATENCY_MSEC, when set, takes the place of these.
constexpr std::uint32_t target_frames = 6144;
constexpr std::uint32_t request_frames = 256;
// How much later than the server's timing says a sample counts as heard.
constexpr double timing_margin_ms = 2.0;

// The stream is made at open and plays the card's stream from then on,
// silence until the song: a stream made at play could lose its first
// moments from a null sink's monitor, and one that waits for its first
// sound confuses libpulse's interpolation.
class PulseOutput final : public AudioOutput {
 public:
  explicit PulseOutput(const RetraceClock& clock) : clock_(clock) {}
  ~PulseOutput() override { close(); }
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // A server answers within a second.
  bool connect() {
    if (!connection_) connection_ = PulseConnection::open("zedoriay");
    return connection_ != nullptr;
  }

  // The server takes a stream, within a second.
  bool open(AudioSource& source) override {
    if (!connect()) return false;
    bool made = false;
    {
      const PulseConnection::Lock lock(*connection_);
      source_ = &source;
      made = make_stream();
      if (!made) source_ = nullptr;
    }
    if (!made) connection_.reset();
    return made;
  }

  void close() override {
    if (!connection_) return;
    {
      const PulseConnection::Lock lock(*connection_);
      end_stream(std::exchange(stream_, nullptr));
      source_ = nullptr;
    }
    connection_.reset();  // waits for a running callback
  }

  // A stream whose server died or dropped it is gone for good; one that
  // stops asking for sound is taken over by the clock until it asks again.
  void on_retrace(std::uint64_t) override {
    if (source_ == nullptr) return;
    const PulseConnection::Lock lock(*connection_);
    const double now = clock_.ms();
    ear_.check(stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY, now);
    answer_ = ask_server(now);
    if (ear_.on_clock()) {
      keep_pace(now);
    } else if (const std::optional<double> heard = server_heard()) {
      ear_.heard_at(*heard, now);
    }
  }

  [[nodiscard]] double heard_now() const override {
    return source_ != nullptr ? server_or_ear_heard() : -1.0;
  }

  // The server's timing moves on at the sample rate from what it says now.
  [[nodiscard]] double ms_when_heard(std::uint64_t sample) const override {
    if (source_ == nullptr) return never;
    const auto s = static_cast<double>(sample);
    const double now = clock_.ms();
    if (s <= server_or_ear_heard()) return now;
    if (const std::optional<double> heard = server_heard()) return now + (s - *heard) / frames_per_ms;
    return ear_.ms_when_heard(sample);
  }

  void lock() const override {
    if (connection_) pa_threaded_mainloop_lock(connection_->loop());
  }
  void unlock() const override {
    if (connection_) pa_threaded_mainloop_unlock(connection_->loop());
  }

 private:
  // What the server's timing said at a moment on the clock.
  struct Answer {
    double sample = 0.0;
    double ms = 0.0;
    bool valid = false;
  };

  // With the loop's lock held.
  bool make_stream() {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(sample_rate), 2};
    stream_ = pa_stream_new(connection_->context(), "music", &spec, nullptr);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseOutput*>(self)->connection_->signal(); }, this);
    pa_stream_set_write_callback(
        stream_, [](pa_stream*, std::size_t bytes, void* self) { static_cast<PulseOutput*>(self)->write(bytes); },
        this);
    pa_buffer_attr want{};
    want.maxlength = static_cast<std::uint32_t>(-1);
    want.tlength = target_frames * frame_bytes;
    want.prebuf = static_cast<std::uint32_t>(-1);
    want.minreq = request_frames * frame_bytes;
    want.fragsize = static_cast<std::uint32_t>(-1);
    // The time interpolated between the server's answers; not held
    // monotonic by libpulse, which would keep a time it once guessed too
    // far (the ear itself never goes back).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_NOT_MONOTONIC |
                                                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    written_ = 0;
    answer_ = Answer{};
    const bool ready = pa_stream_connect_playback(stream_, nullptr, &want, flags, nullptr, nullptr) == 0 &&
                       connection_->wait_for([this] {
                         const pa_stream_state_t s = pa_stream_get_state(stream_);
                         return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
                       });
    if (!ready) {
      end_stream(std::exchange(stream_, nullptr));
      return false;
    }
    // The server asks at most once per render of the sink, whose buffer
    // is no larger than the stream's queue: an output silent for three
    // queues' time (a large PULSE_LATENCY_MSEC) has stopped.
    double queue_ms = target_frames / frames_per_ms / 2.0;
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_)) {
      queue_ms = static_cast<double>(std::max(got->tlength, got->minreq) / frame_bytes) / frames_per_ms;
    }
    ear_ = EarClock(target_frames, frames_per_ms, std::max(EarClock::silent_output_ms, 3.0 * queue_ms));
    ear_.reset(clock_.ms());
    return true;
  }

  // With the loop's lock held.
  static void end_stream(pa_stream* stream) {
    if (stream == nullptr) return;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }

  // On the loop's thread: the server asks for `bytes` more; the card's
  // stream is pulled straight into the server's memory.
  void write(std::size_t bytes) {
    if (stream_ == nullptr) return;
    std::size_t size = bytes - bytes % frame_bytes;
    void* data = nullptr;
    if (size == 0 || pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
    const std::size_t frames = std::min(bytes, size) / frame_bytes;
    const std::span<std::int16_t> out(static_cast<std::int16_t*>(data), frames * 2u);
    ear_.pulled(written_, frames, clock_.ms());
    pull(out);
    if (pa_stream_write(stream_, data, frames * frame_bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      pa_stream_cancel_write(stream_);
    }
  }

  void pull(std::span<std::int16_t> out) {
    if (source_ != nullptr) {
      source_->pull(out);
    } else {
      std::fill(out.begin(), out.end(), std::int16_t{0});
    }
    written_ += out.size() / 2u;
  }

  // On the clock: the stream is pulled, and dropped, up to what will be
  // heard two retraces from now, so that the song keeps pace.
  void keep_pace(double now) {
    const auto until = static_cast<std::uint64_t>(std::ceil(ear_.heard(now + 2000.0 / 70.0))) + 1u;
    while (written_ < until) {
      const std::size_t frames = std::min<std::uint64_t>(until - written_, scratch_.size() / 2u);
      pull(std::span<std::int16_t>(scratch_.data(), frames * 2u));
    }
  }

  // With the loop's lock held: the sample heard now by the server's
  // timing while the stream plays. The server says how long until the
  // last frame written so far is heard (what the stream still queues and
  // the sink still holds, interpolated between its answers); counted
  // back from the end of what was written, that is the sample heard now.
  // Counting back rather than forward from the stream's first frame keeps
  // it right when the server moves the stream's indexes on over an underrun.
  // The timing, interpolated between the server's answers, is off by a
  // millisecond or two either way; a sample counts as heard that much
  // later, so that a picture cued by it never shows before its sound.
  [[nodiscard]] Answer ask_server(double now) const {
    pa_usec_t usec = 0;
    int behind = 0;
    if (ear_.on_clock() || stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY ||
        pa_stream_get_latency(stream_, &usec, &behind) != 0) {
      return Answer{};
    }
    return Answer{heard_from_latency(written_, static_cast<double>(usec), behind != 0, frames_per_ms) -
                      timing_margin_ms * frames_per_ms,
                  now, true};
  }

  // The server's timing is asked once a retrace; until the next, what it
  // said moves on at the sample rate, as its own interpolation does.
  [[nodiscard]] std::optional<double> server_heard() const {
    if (!answer_.valid || ear_.on_clock() || stream_ == nullptr) return std::nullopt;
    return answer_.sample + std::max(0.0, clock_.ms() - answer_.ms) * frames_per_ms;
  }

  [[nodiscard]] double server_or_ear_heard() const {
    double heard = ear_.heard(clock_.ms());
    if (const std::optional<double> s = server_heard()) {
      heard = std::min(std::max(heard, *s), static_cast<double>(written_) - 1.0);
    }
    return heard;
  }

  const RetraceClock& clock_;
  std::unique_ptr<PulseConnection> connection_;
  AudioSource* source_ = nullptr;  // set and cleared on the intro's thread, with the lock
  // The rest is guarded by the connection's loop lock.
  pa_stream* stream_ = nullptr;
  EarClock ear_{target_frames, frames_per_ms};
  std::uint64_t written_ = 0;  // stream samples pulled since open
  Answer answer_;              // at the last retrace
  std::array<std::int16_t, 2048> scratch_{};
};

}  // namespace

std::unique_ptr<AudioOutput> make_window_output(const RetraceClock& clock) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0') {
    auto pulse = std::make_unique<PulseOutput>(clock);
    if (pulse->connect()) return pulse;
    if (PulseConnection::server_unanswering()) {
      std::fputs("zedoriay: the sound server took the connection but does not answer; playing without sound\n", stderr);
      return std::make_unique<NoOutput>();
    }
  }
  return make_sdl_output(clock);
}

}  // namespace zed
