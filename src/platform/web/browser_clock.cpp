#include "platform/web/browser_clock.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace zed {

// page.js keeps the time source: the audio clock once sound plays,
// performance.now() before and without it.
EM_JS(double, zed_page_now_ms, (), { return Module.zedNowMs(); });
// Whether the page may sleep through retraces now (it is shown).
EM_JS(int, zed_page_can_sleep_through, (), { return Module.zedCanSleepThrough() ? 1 : 0; });
// The moment on the time source by which the page's sound queue must be
// topped up again; infinity while no sound plays.
EM_JS(double, zed_page_sound_lasts_until_ms, (), { return Module.zedAudio.lastsUntilMs(); });
// Returns at when_ms of the time source, or sooner on a key, a pause or
// resume, or the page being hidden or shown.
EM_ASYNC_JS(void, zed_page_sleep_through, (double when_ms), { await Module.zedSleepThrough(when_ms); });

double page_now_ms() { return zed_page_now_ms(); }

double BrowserClock::now_ms() const { return page_now_ms(); }

void BrowserClock::sleep_until(double when_ms) const {
  for (;;) {
    const double left = when_ms - page_now_ms();
    if (left <= 0.0) return;
    emscripten_sleep(static_cast<unsigned>(std::clamp(std::ceil(left + 1.0), 1.0, 50.0)));
  }
}

bool BrowserClock::sleep_through(double when_ms) const {
  if (zed_page_can_sleep_through() == 0) return false;
  if (input_held_ && input_held_()) return true;
  const double until = std::min(when_ms, zed_page_sound_lasts_until_ms());
  if (until <= page_now_ms()) return false;
  zed_page_sleep_through(until);
  return true;
}

}  // namespace zed
