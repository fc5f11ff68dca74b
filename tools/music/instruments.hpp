#pragma once
// The module's instruments, synthesised from nothing: each a deterministic
// function of its name, so the module is byte-identical on every build.
#include <string_view>

#include "mod_file.hpp"

namespace zed::mod {

// Known names: lead, bass, pad, kick, snare, hat. Throws on any other.
Sample synthesise(std::string_view name);

}  // namespace zed::mod
