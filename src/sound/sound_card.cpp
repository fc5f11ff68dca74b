/*
 * Carries out the player's commands over a module engine while the output pulls the resulting
 * stream, possibly from its own thread, so song state is shared under the output's lock. Queries
 * take the stream sample being heard, subtract song_first_ to get a song sample, and look up what
 * was stamped there.
 */
#include "sound/sound_card.hpp"

#include <algorithm>
#include <utility>

namespace zed {
namespace {

class Locked {
 public:
  explicit Locked(const AudioOutput& output) : output_(output) { output_.lock(); }
  ~Locked() { output_.unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  const AudioOutput& output_;
};

}  // namespace

// engine_ is declared before song_, so it is set when song_ takes *engine_; the parameter has been
// moved from by then.
SoundCard::SoundCard(std::unique_ptr<ModuleEngine> engine, std::unique_ptr<AudioOutput> output)
    : engine_(std::move(engine)), output_(std::move(output)), song_(*engine_) {}

SoundCard::~SoundCard() { shut_down(); }

std::uint16_t SoundCard::init(std::uint16_t) {
  if (open_) return card_found;
  // Reset before open(), which may pull at once and advance pulled_.
  pulled_ = 0;
  song_first_ = 0;
  heard_floor_ = -1.0;
  open_ = output_->open(*this);
  return open_ ? card_found : 0;
}

std::uint16_t SoundCard::load(const char* file_name) {
  if (!open_) return 0;
  const Locked lock(*output_);
  song_.stop();
  return engine_->load(file_name);
}

std::uint16_t SoundCard::play(std::uint16_t) {
  if (!open_) return 0;
  const Locked lock(*output_);
  if (!song_.start()) return 0;
  // The next frame pulled is song sample 0: after 4800 frames of silence, stream sample 5000 is
  // song sample 200.
  song_first_ = pulled_;
  return 1;
}

std::uint16_t SoundCard::position(std::uint16_t) {
  if (!open_) return 0;
  const Locked lock(*output_);
  return heard().position;
}

std::uint16_t SoundCard::shut_down() {
  if (!open_) return 0;
  // Close first, without the lock: it waits for a pull under way, which may need that lock, and
  // afterwards no pull can reach the song or engine.
  output_->close();
  open_ = false;
  song_.stop();
  engine_->release();
  return 1;
}

std::uint32_t SoundCard::song_ends_heard() const {
  if (!open_) return 0;
  const Locked lock(*output_);
  return heard().song_ends;
}

// The next change already rendered, and when the output will play it.
double SoundCard::next_change_ms() const {
  if (!open_) return AudioOutput::never;
  const Locked lock(*output_);
  if (!song_.started()) return AudioOutput::never;
  const std::uint64_t next = song_.next_change(song_sample_heard());
  if (next == StampedSong::no_change) return AudioOutput::never;
  return output_->ms_when_heard(song_first_ + next);
}

double SoundCard::quiet_until_ms() const {
  if (!open_) return AudioOutput::never;
  const Locked lock(*output_);
  if (!song_.started()) return AudioOutput::never;
  const std::uint64_t next = song_.next_change(song_sample_heard());
  // With no change rendered, quiet is known only up to the end of the rendered samples.
  return output_->ms_when_heard(song_first_ + (next == StampedSong::no_change ? song_.rendered() : next));
}

void SoundCard::on_retrace(std::uint64_t retrace) {
  output_->on_retrace(retrace);
  if (!open_) return;
  const Locked lock(*output_);
  if (!song_.started()) return;
  // Raised before forgetting, so a later, lower heard_now() cannot ask for stamps already dropped.
  heard_floor_ = std::max(heard_floor_, output_->heard_now());
  song_.forget_before(song_sample_heard());
}

std::string SoundCard::load_failure() const { return engine_->failure(); }

void SoundCard::pull(std::span<std::int16_t> out) {
  song_.render(out);
  // Two values make one stereo frame; the output already holds its lock here.
  pulled_ += out.size() / 2u;
}

void SoundCard::set_heard(bool heard) { engine_->set_heard(heard); }

std::uint64_t SoundCard::song_sample_heard() const {
  const double s = std::max(heard_floor_, output_->heard_now()) - static_cast<double>(song_first_);
  if (s <= 0.0 || song_.rendered() == 0) return 0;
  return std::min(static_cast<std::uint64_t>(s), song_.rendered() - 1);
}

StampedSong::Heard SoundCard::heard() const {
  if (!song_.started()) return {};
  return song_.heard_at(song_sample_heard());
}

}  // namespace zed
