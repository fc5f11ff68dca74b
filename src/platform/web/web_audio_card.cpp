#include "platform/web/web_audio_card.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/xmp/xmp_song.hpp"

namespace zed {
namespace {

// About 43 ms of sound per chunk.
constexpr std::size_t chunk_frames = 2048;

// The page side lives in page.js (Module.zedAudio).
EM_JS(int, zed_audio_ready, (), { return Module.zedAudio.ready() ? 1 : 0; });
EM_JS(void, zed_audio_begin, (), { Module.zedAudio.begin(); });
EM_JS(void, zed_audio_push, (const std::int16_t* samples, int frames, double first_sample),
      { Module.zedAudio.push(HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames), first_sample); });
// The song sample heard now, or -1 before the first chunk has sounded.
EM_JS(double, zed_audio_heard, (), { return Module.zedAudio.heard(); });
// How far ahead of the ear to render, in samples: more while the page is
// hidden, when its timers are slowed down.
EM_JS(double, zed_audio_lead, (), { return Module.zedAudio.lead(); });
EM_JS(void, zed_audio_end, (), { Module.zedAudio.end(); });

class WebAudioCard final : public SoundCard {
 public:
  ~WebAudioCard() override { shut_down(); }

  std::uint16_t init(std::uint16_t) override {
    ready_ = zed_audio_ready() != 0;
    return ready_ ? card_found : 0;
  }
  std::uint16_t load(const char* file_name) override { return ready_ ? song_.load(file_name) : 0; }
  std::uint16_t play(std::uint16_t) override {
    if (!ready_ || !song_.start()) return 0;
    heard_ = 0;
    ends_ = 0;
    zed_audio_begin();
    top_up();
    return 1;
  }
  std::uint16_t position(std::uint16_t) override { return heard_now().position; }
  std::uint16_t shut_down() override {
    if (!ready_) return 0;
    ready_ = false;
    zed_audio_end();
    song_.release();
    ends_ = 0;
    return 1;
  }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return ends_; }

  void on_retrace(std::uint64_t) override {
    if (!ready_ || !song_.started()) return;
    top_up();
    heard_now();
  }

 private:
  void top_up() {
    const double lead = zed_audio_lead();
    const double heard = std::max(0.0, zed_audio_heard());
    while (static_cast<double>(song_.rendered()) < heard + lead) {
      const auto first = static_cast<double>(song_.rendered());
      song_.render(buffer_.data(), chunk_frames);
      zed_audio_push(buffer_.data(), static_cast<int>(chunk_frames), first);
    }
  }

  XmpSong::Heard heard_now() {
    if (!ready_ || !song_.started()) return {};
    const double heard = zed_audio_heard();
    if (heard < 0.0) return {};
    const std::uint64_t rendered = song_.rendered();
    // Never past what was rendered, never back.
    const auto ear = std::min(static_cast<std::uint64_t>(heard), rendered > 0 ? rendered - 1 : 0);
    heard_ = std::max(heard_, ear);
    const XmpSong::Heard h = song_.heard_at(heard_);
    ends_ = h.song_ends;
    return h;
  }

  bool ready_ = false;
  XmpSong song_;
  std::uint64_t heard_ = 0;
  std::uint32_t ends_ = 0;
  std::array<std::int16_t, 2 * chunk_frames> buffer_{};
};

}  // namespace

std::unique_ptr<SoundCard> make_web_audio_card() { return std::make_unique<WebAudioCard>(); }

}  // namespace zed
