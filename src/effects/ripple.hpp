#pragma once
#include "intro/machine.hpp"

namespace zed {

void ripple_scene(Machine& m);

}  // namespace zed
