#pragma once
#include "intro/machine.hpp"

namespace zed {

void candle_scene(Machine& m);

}  // namespace zed
