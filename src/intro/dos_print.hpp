#pragma once
// The '$'-terminated print of DOS: the bytes go to the text screen as they
// are (code page 437), to the console in UTF-8, and into the trace.
#include <cstdint>
#include <span>
#include <string>

#include "intro/machine.hpp"

namespace zed {

// Prints the bytes up to (not including) the first '$'; returns the
// UTF-8 form of what was printed.
std::string dos_print(Machine& m, std::span<const std::uint8_t> dos_string);

}  // namespace zed
