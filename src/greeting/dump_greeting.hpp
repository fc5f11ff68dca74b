#pragma once
// A greeting as a greeting file: every key written, with a word on what
// each is, so that the file is a place to start from. Reading it back
// gives the same greeting, and dumping that the same text.
#include <string>

#include "greeting/greeting.hpp"

namespace zed {

std::string dump_greeting(const Greeting& g);

}  // namespace zed
