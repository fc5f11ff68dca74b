#include "platform/desktop/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/desktop/alsa_messages.hpp"
#include "platform/desktop/ear_clock.hpp"
#include "platform/desktop/server_latency.hpp"

namespace zed {
namespace {

// 21 ms a pull: through a sound server, half the audio thread's wake-ups
// of 512 frames, while the ear, which cannot see how much of a pull the
// server already has, stays within a retrace (see EarClock).
constexpr Uint16 buffer_frames = 1024;
constexpr double frames_per_ms = sample_rate / 1000.0;

// SDL's callback pulls on the audio thread; the card asks on the intro's
// thread. Both go through mutex_.
class SdlOutput final : public AudioOutput {
 public:
  explicit SdlOutput(const RetraceClock& clock) : clock_(clock) {}
  ~SdlOutput() override { close(); }
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  bool open(AudioSource& source) override {
    if (device_ != 0) return true;
    {
      const std::lock_guard<std::recursive_mutex> lock(mutex_);
      source_ = &source;
      pulled_ = 0;
      ear_.reset(clock_.ms());
    }
    const bool opened = open_device();
    say_fallback();
    if (!opened) return false;
    // SDL knows only its own buffer; through a sound server, the server
    // says how long it holds the sound.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::strcmp(driver, "pulseaudio") == 0) {
      latency_ = ServerLatency::connect([this](double us) { on_server_latency(us); });
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void close() override {
    if (device_ == 0) return;
    latency_.reset();               // waits for a running answer
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    source_ = nullptr;
  }

  void on_retrace(std::uint64_t k) override {
    if (device_ == 0) return;
    if (latency_ && k % latency_query_retraces == 0) latency_->query();
    // A removed device is no longer playing; SDL stops calling back.
    const bool gone = SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING;
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const double now = clock_.ms();
    ear_.check(gone, now);
    if (!ear_.on_clock() || source_ == nullptr) return;
    // On the clock the stream is pulled, and dropped, up to what will be
    // heard two retraces from now, so that the song keeps pace.
    const auto until = static_cast<std::uint64_t>(std::ceil(ear_.heard(now + 2000.0 / 70.0))) + 1u;
    while (pulled_ < until) {
      const std::size_t frames = std::min<std::uint64_t>(until - pulled_, scratch_.size() / 2u);
      pull(std::span<std::int16_t>(scratch_.data(), frames * 2u));
    }
  }

  [[nodiscard]] double heard_now() const override { return ear_.heard(clock_.ms()); }
  [[nodiscard]] double ms_when_heard(std::uint64_t sample) const override { return ear_.ms_when_heard(sample); }

  void lock() const override { mutex_.lock(); }
  void unlock() const override { mutex_.unlock(); }

 private:
  bool open_device() {
    // ALSA's account of its search ends in the reason it found no device;
    // only that reason is told, and only when no device opened.
    const AlsaMessages alsa;
    if (open_any_device()) return true;
    sdl_reason_ = SDL_GetError();
    alsa_reason_ = alsa.outcome();
    return false;
  }

  bool open_any_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = buffer_frames;
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ != 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }

  // Unless the user chose SDL's driver, one line says when the sound does
  // not go through a sound server, and where it goes instead; where the
  // chosen driver opened nothing, one line says why.
  void say_fallback() const {
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    if (chosen != nullptr && *chosen != '\0') {
      if (device_ == 0) {
        std::fprintf(stderr, "zedoriay: SDL_AUDIODRIVER=%s opened no sound device (%s); playing without sound\n",
                     chosen, sdl_reason_.empty() ? "no reason given" : sdl_reason_.c_str());
      }
      return;
    }
    const char* driver = device_ != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    if (driver == nullptr) {
      const std::string why = alsa_reason_.empty() ? "" : " (ALSA: " + alsa_reason_ + ")";
      std::fprintf(stderr, "zedoriay: no sound server or sound device answered%s; playing without sound\n",
                   why.c_str());
    } else if (std::strcmp(driver, "pulseaudio") != 0 && std::strcmp(driver, "pipewire") != 0) {
      std::fprintf(stderr, "zedoriay: no sound server answered; playing through SDL's %s driver\n", driver);
    }
  }

  static void callback(void* userdata, Uint8* stream, int len) {
    static_cast<SdlOutput*>(userdata)->fill(
        std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 2u));
  }

  void on_server_latency(double us) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    ear_.held_by_server(us * sample_rate / 1e6, clock_.ms());
  }

  void fill(std::span<std::int16_t> out) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Once the output is gone, the clock pulls the stream; what SDL still
    // pulls for a dead device is silence.
    if (source_ == nullptr || ear_.gone()) {
      std::fill(out.begin(), out.end(), std::int16_t{0});
      return;
    }
    ear_.pulled(pulled_, out.size() / 2u, clock_.ms());
    pull(out);
  }

  // With mutex_ held.
  void pull(std::span<std::int16_t> out) {
    source_->pull(out);
    pulled_ += out.size() / 2u;
  }

  const RetraceClock& clock_;
  SDL_AudioDeviceID device_ = 0;
  // Why SDL, and ALSA where it searched, found no device.
  std::string sdl_reason_;
  std::string alsa_reason_;
  mutable std::recursive_mutex mutex_;
  AudioSource* source_ = nullptr;
  std::uint64_t pulled_ = 0;
  EarClock ear_{buffer_frames, frames_per_ms};
  std::array<std::int16_t, 2048> scratch_{};
  // About twice a second; the answer moves only when the server's
  // buffering does.
  static constexpr std::uint64_t latency_query_retraces = 35;
  std::unique_ptr<ServerLatency> latency_;
};

}  // namespace

std::unique_ptr<AudioOutput> make_sdl_output(const RetraceClock& clock) { return std::make_unique<SdlOutput>(clock); }

}  // namespace zed
