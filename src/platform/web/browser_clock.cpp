#include "platform/web/browser_clock.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace zed {

// page.js keeps the time source: the audio clock once sound plays,
// performance.now() before and without it.
EM_JS(double, zed_page_now_ms, (), { return Module.zedNowMs(); });

double page_now_ms() { return zed_page_now_ms(); }

void BrowserClock::start() {
  start_ = page_now_ms();
  retrace_ = 0;
  announce(0);
}

double BrowserClock::start_ms_of(std::uint64_t retrace) const {
  return start_ + static_cast<double>(retrace) * 1000.0 / retraces_per_second;
}

std::uint64_t BrowserClock::latest_begun() const {
  const double now = page_now_ms();
  auto k = static_cast<std::uint64_t>(std::floor(std::max(0.0, now - start_) * retraces_per_second / 1000.0));
  while (k > 0 && start_ms_of(k) > now) --k;
  return k;
}

void BrowserClock::sleep_until(double page_ms) const {
  for (;;) {
    const double left = page_ms - page_now_ms();
    if (left <= 0.0) return;
    // One timer to the moment, rounded up to the timer's millisecond: every
    // wake-up of the page costs more than the retrace's own work.
    emscripten_sleep(static_cast<unsigned>(std::clamp(std::ceil(left), 1.0, 50.0)));
  }
}

void BrowserClock::wait_next_retrace() {
  sleep_until(start_ms_of(retrace_ + 1));
  // A late wake-up (a busy or hidden page) lands in the retrace that has
  // begun by now, as a slow program on the real display would.
  retrace_ = std::max(retrace_ + 1, latest_begun());
  announce(retrace_);
}

// A poll of the song sleeps until the moment its answer can change or the
// next retrace, whichever comes first; a moment already past still yields
// one timer tick, so a condition that is late to change cannot spin the page.
void BrowserClock::idle(double until_ms) {
  const double next = start_ms_of(retrace_ + 1);
  sleep_until(std::max(std::min(next, start_ + until_ms), page_now_ms() + 1.0));
  const std::uint64_t k = latest_begun();
  if (k > retrace_) {
    retrace_ = k;
    announce(retrace_);
  }
}

double BrowserClock::ms() const { return page_now_ms() - start_; }

}  // namespace zed
