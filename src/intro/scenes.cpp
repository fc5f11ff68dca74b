#include "intro/scenes.hpp"

#include "effects/candles.hpp"
#include "effects/light.hpp"
#include "effects/ripple.hpp"

namespace zed {

SceneStop scene_stop(Machine& m, SongWait& wait) {
  if (wait.cue().escape && m.keyboard.read_data_port() == scan_escape) return SceneStop::escape;
  if (m.music.sound_ok == 0) return SceneStop::silent;
  if (wait.over()) return SceneStop::song;
  return SceneStop::no;
}

void light_scene(Machine& m) {
  set_light_palette(m.video);
  build_gradient_tables(m.store);
  clear_screen(m.video);
  SongWait wait(m, "light", cue::light);
  for (;;) {
    const LightPosition at = next_light_position(m.store, m.path_index);
    wait_retrace(m.video);
    render_light(m.video, m.store, at.x, at.y);
    const SceneStop stop = scene_stop(m, wait);
    if (stop == SceneStop::silent) return;
    if (stop != SceneStop::no) break;
  }
  fade_to_black(m.video, m.fade);
  clear_screen(m.video);
  // Not seen here (the palette is black): the image the water refracts.
  render_light(m.video, m.store, 160, 100);
}

void candle_scene(Machine& m) {
  set_flame_palette(m.video);
  const FlameSeeds seeds = flame_seed();
  SongWait wait(m, "candles", cue::candles);
  FrameBuffer& fb = m.video.frame_buffer();
  for (;;) {
    seed_flame(fb, left_tip, seeds);
    seed_flame(fb, right_tip, seeds);
    flame_step(fb, 0, flame_rows);
    wait_retrace(m.video);
    if (scene_stop(m, wait) != SceneStop::no) return;
  }
}

void ripple_scene(Machine& m) {
  set_ripple_palette(m.video);
  RippleFields fields;
  SongWait wait(m, "ripple", cue::ripple);
  for (;;) {
    ripple_step(m.video, m.store, fields);
    wait_retrace(m.video);
    // The stamps of a pass come after its Esc test and before its song
    // test; neither test changes what they stamp.
    const SceneStop stop = scene_stop(m, wait);
    if (stop == SceneStop::escape) return;
    ripple_disturb(m.store, m.path_index);
    if (stop != SceneStop::no) return;
  }
}

}  // namespace zed
