#pragma once
// The signals that ask a run to stop. The first SIGINT, SIGTERM or SIGHUP
// sets a flag that the run reads once a retrace (and the real clock while
// it sleeps), so that the run ends within a retrace and finishes what it
// writes. A second one ends the process at once, once the temporary
// files are gone.
#include <atomic>

namespace zed {

// Installs the handlers. Called before any file is made, so that a signal
// from then on leaves none behind.
void handle_stop_signals();

// Set by the first stop signal; never cleared.
const std::atomic<bool>& stop_requested();

}  // namespace zed
