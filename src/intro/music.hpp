#pragma once
// The program's side of the music: start-up, the song position, shutdown,
// and the waits for the song.
#include <cstdint>
#include <string_view>

#include "intro/machine.hpp"
#include "intro/song_cues.hpp"

namespace zed {

void sound_init(Machine& m);
// Returns when loaded or when silent; a failed load prints its message,
// shuts the player down and ends the process (throws ProcessExit{0}).
void music_load(Machine& m);
void music_start(Machine& m);
MusicPosition music_position(Machine& m);
void music_stop(Machine& m);

// A wait for the song that gives up only once the song has been heard
// passing its end twice since the wait began: every order has then been
// heard at least once, so the awaited one will never come. A song that
// crawls is followed however slowly it is heard; the user can end the run
// at any moment.
class SongWait {
 public:
  SongWait(Machine& m, std::string_view what, SongCue cue);
  // True once the song position is at the cue, or the wait must give up.
  bool over();
  [[nodiscard]] SongCue cue() const { return cue_; }
  // True once the wait must give up; records the event in the trace once.
  bool abandoned();

 private:
  Machine& m_;
  std::string_view what_;
  SongCue cue_;
  std::uint32_t ends_at_start_;
  bool reported_ = false;
};

// The two music waits: until order n itself is heard, or n or a later
// one; nothing when sound_ok is 0.
void wait_order_equal(Machine& m, std::uint8_t n);
void wait_order_at_least(Machine& m, std::uint8_t n);
// The timeline's wait for one of its cues: wait_order_equal for a cue
// that takes its order exactly, wait_order_at_least for any other.
void wait_for_song(Machine& m, SongCue c);

}  // namespace zed
