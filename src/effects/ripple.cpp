#include "effects/ripple.hpp"

namespace zed {

// Placeholder until the effect lands: one frame, as in a silent run.
void ripple_scene(Machine& m) { wait_retrace(m.video); }

}  // namespace zed
