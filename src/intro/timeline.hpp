#pragma once
// The intro from its first step to its last: start-up, the seven scenes
// in their fixed order, shutdown and the closing message.
#include "intro/machine.hpp"

namespace zed {

// Runs the whole intro on m. Returns the exit code (always 0); a failed
// module load ends it early, also with 0. QuitRequest passes through.
int run_intro(Machine& m);

}  // namespace zed
