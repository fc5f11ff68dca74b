#include "platform/web/browser_clock.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace zed {

// page.js keeps the time source: the audio clock once sound plays,
// performance.now() before and without it.
EM_JS(double, zed_page_now_ms, (), { return Module.zedNowMs(); });

double page_now_ms() { return zed_page_now_ms(); }

double BrowserClock::now_ms() const { return page_now_ms(); }

void BrowserClock::sleep_until(double when_ms) const {
  for (;;) {
    const double left = when_ms - page_now_ms();
    if (left <= 0.0) return;
    emscripten_sleep(static_cast<unsigned>(std::clamp(std::ceil(left + 1.0), 1.0, 50.0)));
  }
}

}  // namespace zed
