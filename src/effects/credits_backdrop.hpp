#pragma once
#include "intro/machine.hpp"

namespace zed {

void draw_credits_backdrop(Machine& m);

}  // namespace zed
