#pragma once
// The signals that would end the process, handled so that a run ends
// cleanly whatever the user or the system sends.
//
// Every signal whose default action ends the process and that says
// "stop" (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, ...) asks the run to
// end: it sets a flag that the run reads once a retrace (and the real
// clock while it sleeps), so that the run ends within a retrace, finishes
// what it writes and exits 0. A second one ends the process by that
// signal, with its temporary files removed: at once when the run is stuck,
// and after its closing otherwise, where that closing takes no more than
// a moment (what was encoded is kept and said). SIGPIPE and SIGXFSZ are
// ignored: a write to a closed pipe or past a file-size limit fails as an
// ordinary write. A fault (SIGSEGV, SIGABRT, ...) removes the temporary
// files and then takes its course.
#include <atomic>

namespace zed {

// Installs the handlers; the first thing the program does. A signal
// ignored when the program started (nohup) stays ignored.
void handle_stop_signals();

// Set by the first stop signal; never cleared.
const std::atomic<bool>& stop_requested();
// A descriptor that turns readable with the first stop signal, for a
// sleep that waits on descriptors (poll); made at the first call and kept
// for the process; -1 where none could be made. A stop that came before
// it was made is in stop_requested().
int stop_descriptor();

// Ends the process by the second stop signal if one came while the run
// was closing; returns otherwise. Called once everything is closed.
void end_if_stopped_twice();

}  // namespace zed
