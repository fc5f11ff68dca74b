#include "effects/light.hpp"

namespace zed {

// Placeholder until the effect lands: one frame, as in a silent run.
void light_scene(Machine& m) { wait_retrace(m.video); }

}  // namespace zed
