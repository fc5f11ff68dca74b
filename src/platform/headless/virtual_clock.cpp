#include "platform/headless/virtual_clock.hpp"

#include <algorithm>

namespace zed {

void VirtualClock::start() {
  retrace_ = 0;
  moved_to_ms_ = 0.0;
  announce(0);
}

void VirtualClock::wait_next_retrace() {
  ++retrace_;
  announce(retrace_);
}

void VirtualClock::idle(double until_ms) {
  const double next = start_ms(retrace_ + 1);
  if (until_ms < next) {
    moved_to_ms_ = std::max(moved_to_ms_, until_ms);
    return;
  }
  wait_next_retrace();
}

// A moment that idle moved on to is kept as given, so that whoever named
// it sees it reached.
double VirtualClock::ms() const {
  return std::max(start_ms(retrace_), moved_to_ms_);
}

}  // namespace zed
