#pragma once
// The two commands that show a greeting instead of playing it.
#include <optional>

#include "app/greeting_choice.hpp"
#include "app/options.hpp"

namespace zed {

// --dump-greeting prints the greeting; --write-pictures writes its six
// pictures (font.bmp, date.bmp, zedoriay.bmp, name.bmp, backdrop.bmp,
// cake.bmp). Gives the exit code when one of them was asked for (it is
// then all the program does), nothing otherwise.
std::optional<int> run_greeting_command(const Options& options, const ChosenGreeting& chosen);

}  // namespace zed
