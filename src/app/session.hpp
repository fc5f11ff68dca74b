#pragma once
// One run of the program as the command line asks for it: which clock,
// which sound card, which frame sinks; then the intro itself.
#include "app/options.hpp"

namespace zed {

// Runs the intro; returns the process exit code. Start-up failures of the
// platform (no display, an unwritable trace file) are reported on standard
// error in one line and give a non-zero code.
int run_session(const Options& options, int argc, const char* const* argv);

}  // namespace zed
