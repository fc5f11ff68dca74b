#include "effects/credits_backdrop.hpp"

namespace zed {

// Placeholder until the effect lands.
void draw_credits_backdrop(Machine& m) {
  clear_screen(m.video);
  load_picture_palette(m.video, m.store.picture(Slot::backdrop));
}

}  // namespace zed
