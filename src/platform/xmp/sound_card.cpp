#include "platform/xmp/sound_card.hpp"

#include <array>

#include "platform/xmp/xmp_song.hpp"

namespace zed {
namespace {

constexpr std::uint16_t card_found = 0x140;

// No card: init finds nothing, every other command returns 0.
class NoCard final : public SoundCard {
 public:
  std::uint16_t init(std::uint16_t) override { return 0; }
  std::uint16_t load(const char*) override { return 0; }
  std::uint16_t play(std::uint16_t) override { return 0; }
  std::uint16_t position(std::uint16_t) override { return 0; }
  std::uint16_t shut_down() override { return 0; }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return 0; }
  void on_retrace(std::uint64_t) override {}
};

// The card of headless runs: always found; the song advances only with
// the retraces, so every run sounds and follows the song alike.
class VirtualCard final : public SoundCard {
 public:
  std::uint16_t init(std::uint16_t) override {
    ready_ = true;
    return card_found;
  }
  std::uint16_t load(const char* file_name) override { return ready_ ? song_.load(file_name) : 0; }
  std::uint16_t play(std::uint16_t) override {
    if (!ready_ || !song_.start()) return 0;
    song_first_retrace_ = next_retrace_;
    return 1;
  }
  std::uint16_t position(std::uint16_t) override { return ready_ ? heard().position : 0; }
  std::uint16_t shut_down() override {
    if (!ready_) return 0;
    ready_ = false;
    song_.release();
    ends_ = 0;
    return 1;
  }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return ends_; }

  void on_retrace(std::uint64_t k) override {
    current_ = k;
    // Retraces never come twice; one that was skipped still gets its sound.
    while (next_retrace_ <= k) {
      const std::uint64_t r = next_retrace_++;
      std::size_t frames = static_cast<std::size_t>(samples_before_retrace(r + 1) - samples_before_retrace(r));
      while (frames > 0) {
        const std::size_t n = std::min(frames, buffer_.size() / 2u);
        if (song_.started()) {
          song_.render(buffer_.data(), n);
        } else {
          std::fill_n(buffer_.begin(), n * 2u, std::int16_t{0});
        }
        if (sink_ != nullptr) sink_->on_audio(std::span<const std::int16_t>(buffer_.data(), n * 2u));
        frames -= n;
      }
    }
    ends_ = heard().song_ends;
  }
  void set_audio_sink(AudioSink* sink) override { sink_ = sink; }
  [[nodiscard]] std::string load_failure() const override { return song_.failure(); }

 private:
  XmpSong::Heard heard() {
    if (!song_.started() || current_ < song_first_retrace_) return {};
    return song_.heard_at(samples_before_retrace(current_) - samples_before_retrace(song_first_retrace_));
  }

  bool ready_ = false;
  XmpSong song_;
  std::uint64_t next_retrace_ = 0;
  std::uint64_t current_ = 0;
  std::uint64_t song_first_retrace_ = 0;
  std::uint32_t ends_ = 0;
  AudioSink* sink_ = nullptr;
  std::array<std::int16_t, 2048> buffer_{};
};

}  // namespace

std::unique_ptr<SoundCard> make_no_card() { return std::make_unique<NoCard>(); }

std::unique_ptr<SoundCard> make_virtual_card() { return std::make_unique<VirtualCard>(); }

}  // namespace zed
