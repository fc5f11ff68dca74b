#pragma once
// What stands in for the sound card and its driver: the player's commands,
// once, over a module engine, with the sound going to an output (none, a
// virtual one in step with the virtual retrace clock, a sound server, a
// web page). The song position is that of the sound being heard, never of
// what was last mixed: every rendered tick is stamped with its order and
// row, and the output says which sample is being heard.
//
// The card's stream is silence from init to play, then the song; the
// song's first sample is the first one the output pulls after play.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/module_player.hpp"
#include "sound/audio_output.hpp"
#include "sound/module_engine.hpp"
#include "sound/stamped_song.hpp"

namespace zed {

class SoundCard final : public ModulePlayer, private AudioSource {
 public:
  SoundCard(std::unique_ptr<ModuleEngine> engine, std::unique_ptr<AudioOutput> output);
  ~SoundCard() override;
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  // Found when the output opens.
  std::uint16_t init(std::uint16_t card_choice) override;
  std::uint16_t load(const char* file_name) override;
  std::uint16_t play(std::uint16_t loop_flag) override;
  std::uint16_t position(std::uint16_t jump) override;
  std::uint16_t shut_down() override;
  [[nodiscard]] std::uint32_t song_ends_heard() const override;
  [[nodiscard]] double next_change_ms() const override;
  [[nodiscard]] double quiet_until_ms() const override;

  // At the start of every retrace, before the frame is taken.
  void on_retrace(std::uint64_t retrace);
  // After a load that returned 0: "FILE: reason" for the user; else empty.
  [[nodiscard]] std::string load_failure() const;

 private:
  void pull(std::span<std::int16_t> interleaved_stereo) override;
  void set_heard(bool heard) override;
  // With the output's lock held: the song sample heard now (0 until the
  // song's first sample is heard).
  [[nodiscard]] std::uint64_t song_sample_heard() const;
  [[nodiscard]] StampedSong::Heard heard() const;

  std::unique_ptr<ModuleEngine> engine_;
  std::unique_ptr<AudioOutput> output_;
  bool open_ = false;
  // From here on guarded by the output's lock.
  StampedSong song_;
  std::uint64_t pulled_ = 0;      // stream samples pulled since init
  std::uint64_t song_first_ = 0;  // the stream sample that is the song's first
  double heard_floor_ = -1.0;     // the stream sample heard at the last retrace's start
};

}  // namespace zed
