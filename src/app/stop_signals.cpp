#include "app/stop_signals.hpp"

#include <csignal>

#include "platform/media/temporary_file.hpp"

namespace zed {
namespace {

std::atomic<bool> stop_flag{false};

// A run stuck in a write that cannot complete still ends: the second
// signal takes its own action once the temporary files are removed.
extern "C" void on_stop_signal(int signal_number) {
  if (stop_flag.exchange(true)) {
    remove_temporaries_now();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
}

}  // namespace

void handle_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

const std::atomic<bool>& stop_requested() { return stop_flag; }

}  // namespace zed
