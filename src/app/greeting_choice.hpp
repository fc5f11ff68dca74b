#pragma once
// The greeting a run plays, as the command line chooses it: the file of
// --greeting (or the default greeting), with --name, --nickname and
// --date over its own values, and the music of --music or of the file.
#include <optional>
#include <string>

#include "app/options.hpp"
#include "core/result.hpp"
#include "greeting/greeting.hpp"

namespace zed {

struct ChosenGreeting {
  Greeting greeting;
  // The module a person named: --music as given, or the greeting's music
  // taken from its file's folder. None for our own tune.
  std::optional<std::string> music_file;
};

// The greeting, checked; or the one line that says what is wrong with it
// (a file that cannot be read, "FILE:LINE:COL: ...", "--name: ...").
Result<ChosenGreeting> choose_greeting(const Options& options);

}  // namespace zed
