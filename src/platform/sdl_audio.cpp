#include "platform/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/xmp_song.hpp"

namespace zed {
namespace {

constexpr std::uint16_t card_found = 0x140;
constexpr Uint16 buffer_frames = 512;
// A device whose callback has not run for this long is taken as gone.
constexpr double silent_device_ms = 250.0;

// The SDL callback renders the song on the audio thread; the intro asks
// for the position on its own thread. Both go through mutex_.
//
// Which sample is heard now: the callback fills the buffer that follows
// the one the device is playing, so the first sample it renders is heard
// about one buffer after the call, and the ear then moves on at 48 kHz.
class SdlAudioCard final : public SoundCard {
 public:
  explicit SdlAudioCard(const RetraceClock& clock) : clock_(clock) {}
  ~SdlAudioCard() override { shut_down(); }

  std::uint16_t init(std::uint16_t) override {
    if (device_ != 0) return card_found;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = buffer_frames;
    want.callback = &SdlAudioCard::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return 0;
    }
    return card_found;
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
      have_callback_ = false;
      heard_ = 0;
      fallback_ = false;
      play_ms_ = clock_.ms();
      last_callback_ms_ = play_ms_;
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

  void on_retrace(std::uint64_t) override {
    if (device_ == 0) return;
    const bool device_gone = SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!song_.started()) return;
    if (!fallback_ && (device_gone || clock_.ms() - last_callback_ms_ > silent_device_ms)) {
      // From here on the clock is the ear: the song moves on at 48 kHz from
      // what was heard last, and its sound is dropped.
      fallback_ = true;
      fallback_ms_ = clock_.ms();
      fallback_first_ = heard_;
    }
    heard_now();
  }

 private:
  static void callback(void* userdata, Uint8* stream, int len) {
    static_cast<SdlAudioCard*>(userdata)->fill(reinterpret_cast<std::int16_t*>(stream),
                                               static_cast<std::size_t>(len) / 4u);
  }

  void fill(std::int16_t* out, std::size_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!song_.started() || fallback_) {
      std::fill_n(out, frames * 2u, std::int16_t{0});
      return;
    }
    callback_first_ = song_.rendered();
    last_callback_ms_ = clock_.ms();
    have_callback_ = true;
    song_.render(out, frames);
  }

  // Called with mutex_ held.
  XmpSong::Heard heard_now() {
    if (!song_.started()) return {};
    const double now = clock_.ms();
    std::uint64_t ear = heard_;
    if (fallback_) {
      const double since = std::max(0.0, now - fallback_ms_);
      ear = fallback_first_ + static_cast<std::uint64_t>(since * sample_rate / 1000.0);
      if (ear > song_.rendered()) song_.render(nullptr, static_cast<std::size_t>(ear - song_.rendered()));
    } else if (have_callback_) {
      const double since = std::max(0.0, now - last_callback_ms_);
      const double estimate = static_cast<double>(callback_first_) - buffer_frames + since * sample_rate / 1000.0;
      if (estimate > 0.0) ear = static_cast<std::uint64_t>(estimate);
      // Never past what has been rendered, never backwards.
      ear = std::min(ear, song_.rendered() > 0 ? song_.rendered() - 1 : 0);
      ear = std::max(ear, heard_);
    }
    heard_ = ear;
    const XmpSong::Heard h = (fallback_ || have_callback_) ? song_.heard_at(ear) : XmpSong::Heard{};
    ends_ = h.song_ends;
    return h;
  }

  const RetraceClock& clock_;
  SDL_AudioDeviceID device_ = 0;
  mutable std::mutex mutex_;
  XmpSong song_;
  bool have_callback_ = false;
  bool fallback_ = false;
  std::uint64_t heard_ = 0;
  std::uint64_t callback_first_ = 0;
  std::uint64_t fallback_first_ = 0;
  double play_ms_ = 0.0;
  double last_callback_ms_ = 0.0;
  double fallback_ms_ = 0.0;
  std::uint32_t ends_ = 0;
};

}  // namespace

std::unique_ptr<SoundCard> make_sdl_audio_card(const RetraceClock& clock) {
  return std::make_unique<SdlAudioCard>(clock);
}

}  // namespace zed
