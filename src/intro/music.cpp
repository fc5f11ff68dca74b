#include "intro/music.hpp"

#include "intro/dos_print.hpp"
#include "intro/texts.hpp"

namespace zed {

void sound_init(Machine& m) {
  m.music.sound_ok = m.music.player->init(0);
  if (m.music.sound_ok == 0) {
    dos_print(m, sound_driver_message());
    return;
  }
  // The player's memory top and the DOS memory resize have no counterpart
  // here: the player takes its memory from the system allocator.
}

void music_load(Machine& m) {
  if (m.music.sound_ok == 0) return;
  const std::string& file = m.music.module_file;
  m.music.sound_ok = m.music.player->load(file.empty() ? module_file_name() : file.c_str());
  if (m.music.sound_ok != 0) return;
  dos_print(m, module_load_message());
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
  const int order = order_of(p);
  if (order != m.music.last_order) {
    m.music.last_order = order;
    m.trace.order(order_of(p), row_of(p));
  }
  return p;
}

void music_stop(Machine& m) {
  m.music.player->shut_down();
  m.trace.music("stop");
}

SongWait::SongWait(Machine& m, std::string_view what, SongCue cue)
    : m_(m),
      what_(what),
      cue_(cue),
      ends_at_start_(m.music.player->song_ends_heard()) {}

bool SongWait::over() { return reached(music_position(m_), cue_) || abandoned(); }

bool SongWait::abandoned() {
  if (m_.music.player->song_ends_heard() - ends_at_start_ < 2) return false;
  if (!reported_) {
    reported_ = true;
    m_.trace.wait_abandoned(what_, cue_.order, order_of(m_.music.player->position(0)));
  }
  return true;
}

namespace {

// Polls the heard position until the cue is reached or the wait gives up.
// Between polls the wait sleeps until the heard position can change: the
// order is noticed within the retrace in which it is first heard.
void wait_until_heard(Machine& m, SongCue c, std::string_view what) {
  if (m.music.sound_ok == 0) return;
  SongWait wait(m, what, c);
  // What was drawn before the wait shows at the next retrace; after that
  // nothing is written, and the clock may sleep through retraces.
  const std::uint64_t began = m.clock.retrace();
  while (!wait.over()) {
    if (m.clock.retrace() == began) {
      m.clock.idle(m.music.player->next_change_ms());
    } else {
      m.clock.idle_through(m.music.player->next_change_ms(), m.music.player->quiet_until_ms());
    }
  }
}

}  // namespace

void wait_order_equal(Machine& m, std::uint8_t n) { wait_until_heard(m, SongCue{n, true}, "order-equal"); }
void wait_order_at_least(Machine& m, std::uint8_t n) { wait_until_heard(m, SongCue{n, false}, "order-at-least"); }

void wait_for_song(Machine& m, SongCue c) {
  if (c.exactly) {
    wait_order_equal(m, c.order);
  } else {
    wait_order_at_least(m, c.order);
  }
}

}  // namespace zed
