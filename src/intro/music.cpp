#include "intro/music.hpp"

#include "intro/texts.hpp"

namespace zed {

void sound_init(Machine& m) {
  m.music.sound_ok = m.music.player->init(0);
  if (m.music.sound_ok == 0) {
    m.trace.print(m.console.print(m.video.text_screen(), sound_driver_message()));
    return;
  }
  // The player's memory top and the DOS memory resize have no counterpart
  // here: the player takes its memory from the system allocator.
}

void music_load(Machine& m) {
  if (m.music.sound_ok == 0) return;
  m.music.sound_ok = m.music.player->load(module_file_name());
  if (m.music.sound_ok != 0) return;
  m.trace.print(m.console.print(m.video.text_screen(), module_load_message()));
  music_stop(m);
  throw ProcessExit{0};
}

void music_start(Machine& m) {
  if (m.music.sound_ok == 0) return;
  m.music.player->play(1);
  m.trace.music("start");
}

MusicPosition music_position(Machine& m) {
  if (m.music.sound_ok == 0) return 0;
  const MusicPosition p = m.music.player->position(0);
  const int order = p >> 8;
  if (order != m.music.last_order) {
    m.music.last_order = order;
    m.trace.order(static_cast<unsigned>(order), p & 0xFFu);
  }
  return p;
}

void music_stop(Machine& m) {
  m.music.player->shut_down();
  m.trace.music("stop");
}

SongWait::SongWait(Machine& m, std::string_view what, unsigned awaited_order)
    : m_(m),
      what_(what),
      awaited_(awaited_order),
      ends_at_start_(m.music.player->song_ends_heard()),
      retrace_at_start_(m.clock.retrace()) {}

bool SongWait::abandoned() {
  const bool song_passed_twice = m_.music.player->song_ends_heard() - ends_at_start_ >= 2;
  const bool too_long = m_.clock.retrace() - retrace_at_start_ >= longest_wait_retraces;
  if (!song_passed_twice && !too_long) return false;
  if (!reported_) {
    reported_ = true;
    m_.trace.wait_abandoned(what_, awaited_, static_cast<unsigned>(m_.music.player->position(0) >> 8));
  }
  return true;
}

void wait_order_equal(Machine& m, std::uint8_t n) {
  if (m.music.sound_ok == 0) return;
  SongWait wait(m, "order-equal", n);
  while ((music_position(m) >> 8) != n && !wait.abandoned()) m.clock.idle();
}

void wait_order_at_least(Machine& m, std::uint8_t n) {
  if (m.music.sound_ok == 0) return;
  SongWait wait(m, "order-at-least", n);
  while ((music_position(m) >> 8) < n && !wait.abandoned()) m.clock.idle();
}

}  // namespace zed
