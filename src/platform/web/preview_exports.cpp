// The maker's preview: one picture of the show for the greeting read
// last, drawn by the intro's own routines on a machine of its own with a
// virtual clock and no sound, then converted as the page's screen does.
#include <emscripten.h>

#include <memory>
#include <string_view>

#include "art/greeting_pictures.hpp"
#include "core/frame.hpp"
#include "display/frame_capture.hpp"
#include "effects/credits_backdrop.hpp"
#include "effects/light.hpp"
#include "intro/dos_print.hpp"
#include "intro/machine.hpp"
#include "intro/texts.hpp"
#include "platform/headless/virtual_clock.hpp"
#include "platform/web/greeting_exports.hpp"
#include "platform/web/web_screen.hpp"

namespace zed {
namespace {

class NoConsole final : public Console {
 public:
  void write(std::string_view) override {}
};

// The preview plays no music and starts no card.
class NoPlayer final : public ModulePlayer {
 public:
  std::uint16_t init(std::uint16_t) override { return 0; }
  std::uint16_t load(const char*) override { return 0; }
  std::uint16_t play(std::uint16_t) override { return 0; }
  std::uint16_t position(std::uint16_t) override { return 0; }
  std::uint16_t shut_down() override { return 0; }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return 0; }
};

// Draws `part` of the show on m as the timeline does, up to the moment the
// preview shows: the picture on screen, the lines glowed in, the light
// still at the centre, the closing message printed.
bool draw_part(Machine& m, std::string_view part) {
  VideoDevice& v = m.video;
  v.set_display_mode(mode::graphics_13h);
  build_glyph_sheet(v, m.text);
  v.set_display_mode(mode::graphics_13h);
  if (part == "date") {
    show_date_picture(v, m.store);
  } else if (part == "announcement") {
    show_zedoriay_picture(v, m.store);
  } else if (part == "cake") {
    show_cake_picture(v, m.store);
  } else if (part == "logo") {
    prepare_name_picture(v, m.store);
    set_light_palette(v);
    build_gradient_tables(m.store);
    clear_screen(v);
    render_light(v, m.store, 160, 100);
  } else if (part == "opening") {
    show_backdrop_picture(v, m.store);
    for (const SceneText& t : m.texts.opening) glow_line(v, m.text, t.text.c_str(), t.x, t.y);
  } else if (part == "credits") {
    draw_credits_backdrop(v, m.store);
    for (const SceneText& t : m.texts.credits) glow_letters(v, m.text, t.text.c_str(), t.x, t.y);
  } else if (part == "closing") {
    v.set_display_mode(mode::text_03h);
    dos_print(m, m.texts.end_message);
    v.set_cursor(0, 24, 1);
  } else {
    return false;
  }
  return true;
}

WebScreen& preview_screen() {
  static WebScreen screen(false);
  return screen;
}

}  // namespace
}  // namespace zed

extern "C" {

// Draws `part` ("date", "announcement", "logo", "cake", "opening",
// "credits", "closing") for the greeting zed_greeting_check() accepted
// last; returns the picture's width (320, or 640 for the text screen), 0
// for an unknown part. Its RGBA pixels are at zed_preview_rgba().
EMSCRIPTEN_KEEPALIVE int zed_preview(const char* part) {
  const zed::Greeting& g = zed::last_read_greeting();
  const zed::PictureSet pictures = zed::draw_pictures(zed::picture_texts(g));
  zed::VirtualClock clock;
  zed::NoPlayer player;
  zed::NoConsole console;
  zed::Trace trace;
  const auto m = std::make_unique<zed::Machine>(clock, player, console, trace, pictures);
  m->texts = zed::intro_texts(g);
  clock.start();
  if (!zed::draw_part(*m, part)) return 0;
  zed::Frame frame;
  zed::capture_frame(frame, m->video, clock.retrace());
  zed::WebScreen& screen = zed::preview_screen();
  screen.on_frame(frame);
  screen.update();
  return screen.width();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* zed_preview_rgba() { return zed::preview_screen().rgba(); }

}  // extern "C"
