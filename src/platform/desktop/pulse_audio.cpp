#include "platform/desktop/pulse_audio.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/desktop/ear_clock.hpp"
#include "platform/desktop/song_ear.hpp"
#include "platform/desktop/pulse_connection.hpp"
#include "platform/desktop/sdl_audio.hpp"
#include "platform/xmp/xmp_song.hpp"

namespace zed {
namespace {

constexpr std::size_t frame_bytes = 4;  // stereo, 16 bits
// 128 ms in all between the song and the ear, of which the server asks to
// have 2048 frames (43 ms) at a time: the process wakes about 23 times a
// second to render, and a request still leaves 43 ms of sound queued for
// a loaded machine to answer in. The server splits the rest between the
// stream's queue and the sink's own buffer (half of what lies beyond two
// requests, 21 ms, for the sink), so the sink does not run at its
// smallest latency. The sound is heard that much later, but its heard
// position comes from the server's timing, so the pictures follow it all
// the same. PULSE_LATENCY_MSEC, when set, takes the place of these.
constexpr std::uint32_t target_frames = 6144;
constexpr std::uint32_t request_frames = 2048;

class PulseCard final : public SoundCard {
 public:
  explicit PulseCard(const RetraceClock& clock)
      : clock_(clock), as_mixed_(std::getenv("ZEDORIAY_POSITION_AS_MIXED") != nullptr) {}
  ~PulseCard() override { shut_down(); }
  PulseCard(const PulseCard&) = delete;
  PulseCard& operator=(const PulseCard&) = delete;

  // Found when a server answers and takes a stream, within a second.
  std::uint16_t init(std::uint16_t) override {
    if (connection_) return card_found;
    connection_ = PulseConnection::open("zedoriay");
    if (!connection_) return 0;
    bool opened = false;
    {
      const PulseConnection::Lock lock(*connection_);
      opened = open_stream();
    }
    if (!opened) connection_.reset();
    return opened ? card_found : 0;
  }

  std::uint16_t load(const char* file_name) override {
    if (!connection_) return 0;
    const PulseConnection::Lock lock(*connection_);
    return song_.load(file_name);
  }

  std::uint16_t play(std::uint16_t) override {
    if (!connection_) return 0;
    const PulseConnection::Lock lock(*connection_);
    if (stream_ == nullptr || !song_.start()) return 0;
    // The song follows the silence already written, as the server asks
    // for more.
    ear_.reset(clock_.ms());
    song_written_ = 0;
    played_ = true;
    return 1;
  }

  std::uint16_t position(std::uint16_t) override {
    if (!connection_) return 0;
    const PulseConnection::Lock lock(*connection_);
    return heard_now().position;
  }

  std::uint16_t shut_down() override {
    if (!connection_) return 0;
    {
      const PulseConnection::Lock lock(*connection_);
      close_stream(std::exchange(stream_, nullptr));
    }
    connection_.reset();  // waits for a running callback
    song_.release();
    ends_ = 0;
    played_ = false;
    return 1;
  }

  // ends_ and the load's failure belong to the intro's thread alone.
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return ends_; }
  [[nodiscard]] std::string load_failure() const override { return song_.failure(); }

  void on_retrace(std::uint64_t) override {
    if (!connection_) return;
    const PulseConnection::Lock lock(*connection_);
    if (!played_ || !song_.started()) return;
    // A stream whose server died or dropped it is gone for good; one that
    // stops asking for sound is taken over by the clock until it asks again.
    const bool gone = stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY;
    ear_.check(gone, clock_.ms());
    heard_now();
  }

  double next_change_ms() override {
    constexpr double none = std::numeric_limits<double>::infinity();
    if (!connection_) return none;
    const PulseConnection::Lock lock(*connection_);
    if (!played_ || !song_.started() || as_mixed_) return none;
    heard_now();
    if (!ear_.sounding()) return none;
    return next_change_heard_ms(song_, ear_);
  }

 private:
  // With the loop's lock held: a stream, playing silence until the song
  // starts. It plays from init on, as a sound card would: a stream made
  // at play could lose its first moments from a null sink's monitor, and
  // one that waits for its first sound confuses libpulse's interpolation.
  bool open_stream() {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(sample_rate), 2};
    stream_ = pa_stream_new(connection_->context(), "music", &spec, nullptr);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseCard*>(self)->connection_->signal(); }, this);
    pa_stream_set_write_callback(
        stream_, [](pa_stream*, std::size_t bytes, void* self) { static_cast<PulseCard*>(self)->write(bytes); }, this);
    pa_buffer_attr want{};
    want.maxlength = static_cast<std::uint32_t>(-1);
    want.tlength = target_frames * frame_bytes;
    want.prebuf = static_cast<std::uint32_t>(-1);
    want.minreq = request_frames * frame_bytes;
    want.fragsize = static_cast<std::uint32_t>(-1);
    // The time interpolated between the server's answers; not held
    // monotonic by libpulse, which would keep a time it once guessed too
    // far (the ear itself never goes back).
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_NOT_MONOTONIC | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_ADJUST_LATENCY);
    const bool ready = pa_stream_connect_playback(stream_, nullptr, &want, flags, nullptr, nullptr) == 0 &&
                       connection_->wait_for([this] {
                         const pa_stream_state_t s = pa_stream_get_state(stream_);
                         return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
                       });
    if (!ready) {
      close_stream(std::exchange(stream_, nullptr));
      return false;
    }
    // The server may ask more seldom than the usual bound on a silent
    // output allows (a large PULSE_LATENCY_MSEC): three requests' time.
    double request_ms = request_frames * 1000.0 / sample_rate;
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_)) {
      request_ms = static_cast<double>(got->minreq / frame_bytes) * 1000.0 / sample_rate;
    }
    ear_ = EarClock(target_frames, sample_rate / 1000.0, std::max(EarClock::silent_output_ms, 3.0 * request_ms));
    return true;
  }

  // With the loop's lock held.
  static void close_stream(pa_stream* stream) {
    if (stream == nullptr) return;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }

  // On the loop's thread (or with its lock held): the server asks for
  // `bytes` more; the song is rendered straight into the server's memory.
  void write(std::size_t bytes) {
    if (stream_ == nullptr) return;
    std::size_t size = bytes - bytes % frame_bytes;
    void* data = nullptr;
    if (size == 0 || pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
    const std::size_t frames = std::min(bytes, size) / frame_bytes;
    auto* out = static_cast<std::int16_t*>(data);
    if (played_ && song_.started()) {
      ear_.pulled(song_.rendered(), clock_.ms());
      song_.render(out, frames);
    } else {
      std::fill_n(out, frames * 2u, std::int16_t{0});
    }
    if (pa_stream_write(stream_, data, frames * frame_bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      pa_stream_cancel_write(stream_);
      return;
    }
    if (played_ && song_.started()) song_written_ = song_.rendered();
  }

  // With the loop's lock held: what is heard now, from the server's timing
  // while the stream plays, else from the clock. The server says how long
  // until the last frame written so far is heard (what the stream still
  // queues and the sink still holds, interpolated between its answers);
  // counted back from the song's last written sample, that is the sample
  // heard now. Counting back rather than forward from the stream's first
  // frame keeps it right when the server moves the stream's indexes on
  // over an underrun.
  XmpSong::Heard heard_now() {
    if (!song_.started()) return {};
    pa_usec_t usec = 0;
    int behind = 0;
    if (!ear_.on_clock() && stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY &&
        pa_stream_get_latency(stream_, &usec, &behind) == 0) {
      const double heard =
          heard_from_latency(song_written_, static_cast<double>(usec), behind != 0, sample_rate / 1000.0);
      ear_.heard_at(heard, clock_.ms());
    }
    if (!ear_.sounding()) return {};
    const XmpSong::Heard h = song_heard_now(song_, ear_, clock_.ms(), as_mixed_);
    ends_ = h.song_ends;
    return h;
  }

  const RetraceClock& clock_;
  const bool as_mixed_;
  std::unique_ptr<PulseConnection> connection_;
  // The rest is guarded by the connection's loop lock.
  pa_stream* stream_ = nullptr;
  bool played_ = false;
  XmpSong song_;
  EarClock ear_{target_frames, sample_rate / 1000.0};
  std::uint64_t song_written_ = 0;  // the song's samples written to the stream
  std::uint32_t ends_ = 0;
};

// Chooses the output at the first init and hands every command to it.
class WindowCard final : public SoundCard {
 public:
  explicit WindowCard(const RetraceClock& clock) : clock_(clock) {}

  std::uint16_t init(std::uint16_t choice) override {
    if (!chosen_) chosen_ = choose();
    return chosen_->init(choice);
  }
  std::uint16_t load(const char* file_name) override { return chosen_ ? chosen_->load(file_name) : 0; }
  std::uint16_t play(std::uint16_t loop) override { return chosen_ ? chosen_->play(loop) : 0; }
  std::uint16_t position(std::uint16_t jump) override { return chosen_ ? chosen_->position(jump) : 0; }
  std::uint16_t shut_down() override { return chosen_ ? chosen_->shut_down() : 0; }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return chosen_ ? chosen_->song_ends_heard() : 0; }
  [[nodiscard]] double next_change_ms() override {
    return chosen_ ? chosen_->next_change_ms() : std::numeric_limits<double>::infinity();
  }
  void on_retrace(std::uint64_t retrace) override {
    if (chosen_) chosen_->on_retrace(retrace);
  }
  [[nodiscard]] std::string load_failure() const override { return chosen_ ? chosen_->load_failure() : std::string(); }

 private:
  std::unique_ptr<SoundCard> choose() const {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver == nullptr || *driver == '\0') {
      auto pulse = std::make_unique<PulseCard>(clock_);
      if (pulse->init(0) != 0) return pulse;
      if (PulseConnection::server_unanswering()) {
        std::fputs("zedoriay: the sound server took the connection but does not answer; playing without sound\n", stderr);
        return make_no_card();
      }
    }
    return make_sdl_audio_card(clock_);
  }

  const RetraceClock& clock_;
  std::unique_ptr<SoundCard> chosen_;
};

}  // namespace

std::unique_ptr<SoundCard> make_window_sound_card(const RetraceClock& clock) {
  return std::make_unique<WindowCard>(clock);
}

}  // namespace zed
