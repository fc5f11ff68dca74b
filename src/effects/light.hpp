#pragma once
#include "intro/machine.hpp"

namespace zed {

void light_scene(Machine& m);

}  // namespace zed
