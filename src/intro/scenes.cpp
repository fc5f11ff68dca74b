#include "intro/scenes.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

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
  // A pass reads rows 0..33 and writes only the bytes below: once it
  // leaves them as they were, every later pass would too. The loop then
  // only tests, and the clock may sleep through the retraces in which
  // neither the song nor a key can end it (none waits to be read).
  constexpr std::size_t flame_bytes = 320u * (flame_rows + 1u);
  static_assert(left_tip + 4u <= flame_bytes && right_tip + 4u <= flame_bytes);
  std::array<std::uint8_t, flame_bytes> before{};
  bool still = false;
  for (;;) {
    if (!still) {
      std::copy_n(fb.data(), before.size(), before.begin());
      seed_flame(fb, left_tip, seeds);
      seed_flame(fb, right_tip, seeds);
      flame_step(fb, 0, flame_rows);
      still = std::equal(before.begin(), before.end(), fb.data());
    }
    if (still && m.keyboard.waiting() == 0) {
      m.video.wait_retrace_through(m.music.player->quiet_until_ms());
    } else {
      wait_retrace(m.video);
    }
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
