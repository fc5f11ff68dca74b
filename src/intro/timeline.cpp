/*
 * Plays the intro as a fixed chain of steps that share one Machine. Each step leaves the screen,
 * palette and picture store as the next one expects, so their order matters. Most steps end on a
 * song cue; when sound_ok is 0 those waits return at once and the chain runs through silently.
 */
#include "intro/timeline.hpp"

#include <cstring>

#include "effects/credits_backdrop.hpp"
#include "intro/dos_print.hpp"
#include "intro/music.hpp"
#include "intro/scenes.hpp"
#include "intro/song_cues.hpp"
#include "intro/texts.hpp"

namespace zed {
namespace {

// Sound comes first: a failed load throws from music_load before the display mode is touched.
void startup(Machine& m) {
  m.trace.scene(0, "startup");
  m.psp_segment = 0;
  sound_init(m);
  music_load(m);
  fade_to_black(m.video, m.fade);
  m.video.set_display_mode(mode::graphics_13h);
  build_glyph_sheet(m.video, m.text);
  m.video.set_display_mode(mode::graphics_13h);
}

void opening_words(Machine& m) {
  m.trace.scene(1, "opening");
  show_backdrop_picture(m.video, m.store);
  // A greeting with fewer than four lines glows nothing in the place of
  // the others, which keeps the opening's 395 retraces.
  const auto line = [&m](std::size_t i) {
    const std::vector<SceneText>& t = m.texts.opening;
    if (i < t.size()) {
      glow_line(m.video, m.text, t[i].text.c_str(), t[i].x, t[i].y);
    } else {
      glow_line(m.video, m.text, "", 0, 0);
    }
  };
  line(0);
  line(1);
  wait_retraces(m.video, 75);
  wait_retraces(m.video, 10);
  line(2);
  wait_retraces(m.video, 75);
  line(3);
  wait_retraces(m.video, 75);
  // The song starts only after the fourth line's pause, so the fixed waits above run without
  // music.
  music_start(m);
  wait_for_song(m, cue::opening);
}

void announcements(Machine& m) {
  m.video.set_display_mode(mode::graphics_13h);
  m.trace.scene(2, "date");
  show_date_picture(m.video, m.store);
  wait_for_song(m, cue::date);
  fade_to_black(m.video, m.fade);
  m.trace.scene(3, "zedoriay");
  show_zedoriay_picture(m.video, m.store);
  wait_for_song(m, cue::zedoriay);
  fade_to_black(m.video, m.fade);
}

// The copy must precede the cake picture, which reuses the screen. A silent run copies the single
// frame light_scene drew, not the centred one.
void name_logo(Machine& m) {
  m.trace.scene(4, "light");
  prepare_name_picture(m.video, m.store);
  light_scene(m);
  // The light scene's last frame becomes the image the water refracts.
  std::memcpy(m.store.slot(Slot::name).data(), m.video.frame_buffer().data(), FrameBuffer::visible);
}

void cake_and_water(Machine& m) {
  m.trace.scene(5, "cake");
  show_cake_picture(m.video, m.store);
  candle_scene(m);
  wait_retrace(m.video);
  m.trace.scene(6, "ripple");
  ripple_scene(m);
  fade_to_black(m.video, m.fade);
}

void credits(Machine& m) {
  m.trace.scene(7, "credits");
  draw_credits_backdrop(m.video, m.store);
  for (const SceneText& t : m.texts.credits) glow_letters(m.video, m.text, t.text.c_str(), t.x, t.y);
  // Returns at once while the song is at order 5 or later; if it has restarted, say at order 2,
  // the credits stay until 5.
  wait_for_song(m, cue::credits);
}

void farewell(Machine& m) {
  m.trace.scene(8, "farewell");
  // music_stop does not test sound_ok itself, unlike music_start.
  if (m.music.sound_ok != 0) music_stop(m);
  wait_retraces(m.video, 75);
  fade_to_black(m.video, m.fade);
  m.video.set_display_mode(mode::text_03h);
  dos_print(m, m.texts.end_message);
  m.video.set_cursor(0, 24, 1);
}

}  // namespace

// Only startup is guarded, because music_load throws ProcessExit there; anything thrown by a later
// step reaches the caller.
int run_intro(Machine& m) {
  try {
    startup(m);
  } catch (const ProcessExit& e) {
    m.trace.exit(e.code);
    return e.code;
  }
  opening_words(m);
  announcements(m);
  name_logo(m);
  cake_and_water(m);
  credits(m);
  farewell(m);
  m.trace.exit(0);
  return 0;
}

}  // namespace zed
