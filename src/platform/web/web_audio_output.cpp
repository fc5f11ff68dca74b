#include "platform/web/web_audio_output.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>

namespace zed {
namespace {

// About 85 ms of sound per chunk: half the messages to the audio thread
// and back of 2048 frames, and still well inside the 200 ms kept queued
// ahead of the ear.
constexpr std::size_t chunk_frames = 4096;

// The page side lives in page.js (Module.zedAudio).
EM_JS(int, zed_audio_ready, (), { return Module.zedAudio.ready() ? 1 : 0; });
EM_JS(void, zed_audio_begin, (), { Module.zedAudio.begin(); });
EM_JS(void, zed_audio_push, (const std::int16_t* samples, int frames, double first_sample),
      { Module.zedAudio.push(HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames), first_sample); });
// The stream sample heard now, or -1 before the first chunk has sounded.
EM_JS(double, zed_audio_heard, (), { return Module.zedAudio.heard(); });
// How far ahead of the ear to pull, in samples: more while the page is
// hidden, when its timers are slowed down.
EM_JS(double, zed_audio_lead, (), { return Module.zedAudio.lead(); });
EM_JS(void, zed_audio_end, (), { Module.zedAudio.end(); });

class WebAudioOutput final : public AudioOutput {
 public:
  ~WebAudioOutput() override { close(); }

  bool open(AudioSource& source) override {
    if (zed_audio_ready() == 0) return false;
    source_ = &source;
    pulled_ = 0;
    zed_audio_begin();
    return true;
  }
  void close() override {
    if (source_ == nullptr) return;
    source_ = nullptr;
    zed_audio_end();
  }
  // Keeps the page's queue filled ahead of the ear.
  void on_retrace(std::uint64_t) override {
    if (source_ == nullptr) return;
    const double until = std::max(0.0, zed_audio_heard()) + zed_audio_lead();
    while (static_cast<double>(pulled_) < until) {
      source_->pull(buffer_);
      zed_audio_push(buffer_.data(), static_cast<int>(chunk_frames), static_cast<double>(pulled_));
      pulled_ += chunk_frames;
    }
  }
  // Never past what was pulled.
  [[nodiscard]] double heard_now() const override {
    if (source_ == nullptr || pulled_ == 0) return -1.0;
    return std::min(zed_audio_heard(), static_cast<double>(pulled_ - 1));
  }
  // Not told here: a wait for the song polls once a retrace.
  [[nodiscard]] double ms_when_heard(std::uint64_t) const override { return never; }

 private:
  AudioSource* source_ = nullptr;
  std::uint64_t pulled_ = 0;
  std::array<std::int16_t, 2 * chunk_frames> buffer_{};
};

}  // namespace

std::unique_ptr<AudioOutput> make_web_audio_output() { return std::make_unique<WebAudioOutput>(); }

}  // namespace zed
