#include "platform/headless/virtual_clock.hpp"

namespace zed {

void VirtualClock::start() {
  retrace_ = 0;
  announce(0);
}

void VirtualClock::wait_next_retrace() {
  ++retrace_;
  announce(retrace_);
}

double VirtualClock::ms() const { return static_cast<double>(retrace_) * 1000.0 / retraces_per_second; }

}  // namespace zed
