#include "platform/desktop/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "platform/desktop/alsa_messages.hpp"
#include "platform/desktop/ear_clock.hpp"
#include "platform/desktop/song_ear.hpp"
#include "platform/desktop/server_latency.hpp"
#include "platform/xmp/xmp_song.hpp"

namespace zed {
namespace {

// 21 ms a pull: through a sound server, half the audio thread's wake-ups
// of 512 frames, while the ear, which cannot see how much of a pull the
// server already has, stays within a retrace (see EarClock).
constexpr Uint16 buffer_frames = 1024;

// The SDL callback renders the song on the audio thread; the intro asks
// for the position on its own thread. Both go through mutex_.
class SdlAudioCard final : public SoundCard {
 public:
  explicit SdlAudioCard(const RetraceClock& clock)
      : clock_(clock), as_mixed_(std::getenv("ZEDORIAY_POSITION_AS_MIXED") != nullptr) {}
  ~SdlAudioCard() override { shut_down(); }

  std::uint16_t init(std::uint16_t) override {
    if (device_ != 0) return card_found;
    const std::uint16_t found = open_device();
    say_fallback();
    return found;
  }

  std::uint16_t open_device() {
    // ALSA's account of its search ends in the reason it found no device;
    // only that reason is told, and only when no device opened.
    const AlsaMessages alsa;
    const std::uint16_t found = open_any_device();
    if (found == 0) {
      sdl_reason_ = SDL_GetError();
      alsa_reason_ = alsa.outcome();
    }
    return found;
  }

  std::uint16_t open_any_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = buffer_frames;
    want.callback = &SdlAudioCard::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return 0;
    }
    return card_found;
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

  std::uint16_t load(const char* file_name) override {
    if (device_ == 0) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return song_.load(file_name);
  }

  std::uint16_t play(std::uint16_t) override {
    if (device_ == 0) return 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!song_.start()) return 0;
      ear_.reset(clock_.ms());
    }
    // SDL knows only its own buffer; through a sound server, the server
    // says how long it holds the sound.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::strcmp(driver, "pulseaudio") == 0 && !latency_) {
      latency_ = ServerLatency::connect([this](double us) { on_server_latency(us); });
    }
    SDL_PauseAudioDevice(device_, 0);
    return 1;
  }

  std::uint16_t position(std::uint16_t) override {
    if (device_ == 0) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_now().position;
  }

  std::uint16_t shut_down() override {
    if (device_ == 0) return 0;
    latency_.reset();               // waits for a running answer
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> lock(mutex_);
    song_.release();
    ends_ = 0;
    return 1;
  }

  [[nodiscard]] std::uint32_t song_ends_heard() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
  }

  [[nodiscard]] std::string load_failure() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return song_.failure();
  }

  void on_retrace(std::uint64_t k) override {
    if (device_ == 0) return;
    if (latency_ && k % latency_query_retraces == 0) latency_->query();
    // A removed device is no longer playing; SDL stops calling back.
    const bool gone = SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!song_.started()) return;
    ear_.check(gone, clock_.ms());
    heard_now();
  }

  double next_change_ms() override {
    if (device_ == 0) return std::numeric_limits<double>::infinity();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!song_.started() || !ear_.sounding() || as_mixed_) return std::numeric_limits<double>::infinity();
    heard_now();
    return next_change_heard_ms(song_, ear_);
  }

 private:
  static void callback(void* userdata, Uint8* stream, int len) {
    static_cast<SdlAudioCard*>(userdata)->fill(reinterpret_cast<std::int16_t*>(stream),
                                               static_cast<std::size_t>(len) / 4u);
  }

  void on_server_latency(double us) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (song_.started()) ear_.held_by_server(us * sample_rate / 1e6, song_.rendered(), clock_.ms());
  }

  void fill(std::int16_t* out, std::size_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once the output is gone, the clock renders the song; what SDL still
    // pulls for a dead device is silence.
    if (!song_.started() || ear_.gone()) {
      std::fill_n(out, frames * 2u, std::int16_t{0});
      return;
    }
    ear_.pulled(song_.rendered(), clock_.ms());
    song_.render(out, frames);
  }

  // Called with mutex_ held.
  XmpSong::Heard heard_now() {
    if (!song_.started() || !ear_.sounding()) return {};
    const XmpSong::Heard h = song_heard_now(song_, ear_, clock_.ms(), as_mixed_);
    ends_ = h.song_ends;
    return h;
  }

  const RetraceClock& clock_;
  const bool as_mixed_;
  SDL_AudioDeviceID device_ = 0;
  // Why SDL, and ALSA where it searched, found no device.
  std::string sdl_reason_;
  std::string alsa_reason_;
  mutable std::mutex mutex_;
  XmpSong song_;
  EarClock ear_{buffer_frames, sample_rate / 1000.0};
  std::uint32_t ends_ = 0;
  // About twice a second; the answer moves only when the server's
  // buffering does.
  static constexpr std::uint64_t latency_query_retraces = 35;
  std::unique_ptr<ServerLatency> latency_;
};

}  // namespace

std::unique_ptr<SoundCard> make_sdl_audio_card(const RetraceClock& clock) {
  return std::make_unique<SdlAudioCard>(clock);
}

}  // namespace zed
