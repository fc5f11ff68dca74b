#include "platform/xmp/sound_card.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/xmp/xmp_song.hpp"

namespace zed {
namespace {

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
  // Until a sink takes the sound, nobody hears it.
  explicit VirtualCard(const RetraceClock* clock) : clock_(clock) { song_.set_heard(false); }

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
  // The samples of the current retrace are rendered at its start, so the
  // ticks that begin within it are known; a wait moves the clock on to
  // the next of them that plays another row, within the retrace.
  double next_change_ms() override {
    if (!ready_ || clock_ == nullptr || !song_.started() || current_ < song_first_retrace_) return no_change_ms;
    heard();
    const std::uint64_t next = song_.next_change();
    if (next == XmpSong::no_change) return no_change_ms;
    const std::uint64_t at = samples_before_retrace(song_first_retrace_) + next;
    if (at >= samples_before_retrace(current_ + 1)) return no_change_ms;
    change_sample_ = at;
    change_ms_ = static_cast<double>(at) * 1000.0 / sample_rate;
    return change_ms_;
  }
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
    ear_ = samples_before_retrace(k);
    change_ms_ = no_change_ms;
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
  void set_audio_sink(AudioSink* sink) override {
    sink_ = sink;
    song_.set_heard(sink != nullptr);
  }
  [[nodiscard]] std::string load_failure() const override { return song_.failure(); }

 private:
  // What is heard at the clock's moment: the first sample of the current
  // retrace, or the change a wait has moved the clock on to.
  XmpSong::Heard heard() {
    if (!song_.started() || current_ < song_first_retrace_) return {};
    if (clock_ != nullptr && clock_->retrace() == current_ && clock_->ms() >= change_ms_) {
      ear_ = std::max(ear_, change_sample_);
    }
    return song_.heard_at(ear_ - samples_before_retrace(song_first_retrace_));
  }

  static constexpr double no_change_ms = std::numeric_limits<double>::infinity();
  const RetraceClock* clock_;
  std::uint64_t ear_ = 0;            // the sample heard now, counted from retrace 0
  std::uint64_t change_sample_ = 0;  // the next change within the retrace
  double change_ms_ = no_change_ms;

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

std::unique_ptr<SoundCard> make_virtual_card(const RetraceClock* clock) { return std::make_unique<VirtualCard>(clock); }

}  // namespace zed
