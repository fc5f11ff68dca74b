#pragma once
// Reading a greeting file (TOML) into a Greeting, every rule checked. The
// reading takes the file's text and its name for messages: it opens no
// file, so the desktop, the web page and the tests read the same way.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "greeting/greeting.hpp"

namespace zed {

// A value given beside the file (on the command line, in a link), and
// where it came from, which a message about it names ("--name").
struct GreetingOverride {
  std::string value;
  std::string origin;
};

// name also sets the nickname, as the name with a capital, unless a
// nickname is given too.
struct GreetingOverrides {
  std::optional<GreetingOverride> name;
  std::optional<GreetingOverride> nickname;
  std::optional<GreetingOverride> date;
};

// The greeting of a file. A key the file leaves out keeps the default
// greeting's value, except the nickname, which follows a name the file
// gives. The failure is one line, "FILE:LINE:COL: what is wrong" (or
// "--name: what is wrong" for an override).
Result<Greeting> read_greeting(std::string_view toml_text, std::string_view file_name,
                               const GreetingOverrides& overrides = {});

// A greeting with the overrides applied, checked; for a greeting that
// comes from no file, such as the default one.
Result<Greeting> personalise(Greeting g, const GreetingOverrides& overrides);

}  // namespace zed
