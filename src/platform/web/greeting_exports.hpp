#pragma once
// The greeting that the page's last zed_greeting_check() accepted (the
// default one before any), for the maker's preview.
#include "greeting/greeting.hpp"

namespace zed {

const Greeting& last_read_greeting();

}  // namespace zed
