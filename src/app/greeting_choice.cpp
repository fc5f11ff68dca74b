/*
 * Turns the options into the greeting and music file of a run. The name given with --greeting
 * becomes a path, the file is read whole into memory, and its text goes to read_greeting with that
 * path and the overrides; without a file, the default greeting goes through personalise with the
 * same overrides. The first step that fails ends the choice, and its message is passed up
 * unchanged. The music is settled last, because it may come from the greeting just read.
 */
#include "app/greeting_choice.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/module_location.hpp"
#include "greeting/read_greeting.hpp"

namespace zed {
namespace {

// A greeting is a few lines of text; anything larger is not one.
constexpr std::uintmax_t greeting_file_limit = 1 << 20;

Result<std::string> file_text(const std::string& path) {
  const std::string cannot = "cannot read the greeting file " + path + ": ";
  std::error_code error;
  // On Linux a folder can be opened for reading and fails only at the first read, so it is caught
  // here with a clearer message.
  if (std::filesystem::is_directory(path, error)) return Failure{cannot + "it is a folder"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure{cannot + std::strerror(errno)};
  std::string text;
  char buffer[4096];
  // The last block is usually short: read() then fails, but gcount() still counts its bytes. A
  // file of 5000 bytes is appended as 4096 and then 904.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so a huge or endless file stops the loop soon after the limit;
    // exactly 1048576 bytes still pass.
    if (text.size() > greeting_file_limit) return Failure{cannot + "it is larger than a greeting can be (1 MB)"};
  }
  if (in.bad()) return Failure{cannot + std::strerror(errno)};
  return text;
}

// A greeting named without a folder that the current folder does not
// hold may be one of the examples beside the program or installed with it
// ("english" or "english.toml").
std::string greeting_path(const std::string& named) {
  std::error_code error;
  if (std::filesystem::path(named).has_parent_path() || std::filesystem::exists(named, error)) return named;
  for (const std::string& example : {named, named + ".toml"}) {
    const std::filesystem::path found = find_data_file("examples/" + example);
    if (!found.empty()) return found.string();
  }
  // Nothing was found, so the name goes back as typed and file_text reports the failure under it.
  return named;
}

GreetingOverrides overrides_of(const Options& o) {
  GreetingOverrides overrides;
  if (o.name) overrides.name = GreetingOverride{*o.name, "--name"};
  if (o.nickname) overrides.nickname = GreetingOverride{*o.nickname, "--nickname"};
  if (o.date) overrides.date = GreetingOverride{*o.date, "--date"};
  return overrides;
}

}  // namespace

Result<ChosenGreeting> choose_greeting(const Options& options) {
  ChosenGreeting chosen;
  const GreetingOverrides overrides = overrides_of(options);
  const std::string greeting_file = options.greeting_file ? greeting_path(*options.greeting_file) : std::string();
  if (options.greeting_file) {
    Result<std::string> text = file_text(greeting_file);
    if (!text) return Failure{text.error()};
    Result<Greeting> read = read_greeting(text.value(), greeting_file, overrides);
    if (!read) return Failure{read.error()};
    chosen.greeting = std::move(read.value());
  } else {
    Result<Greeting> personal = personalise(default_greeting(), overrides);
    if (!personal) return Failure{personal.error()};
    chosen.greeting = std::move(personal.value());
  }
  if (options.music_file) {
    chosen.music_file = *options.music_file;
  } else if (!chosen.greeting.music.empty()) {
    const std::filesystem::path music(chosen.greeting.music);
    // Music is relative to the greeting's file: party/anna.toml naming song.mod gives
    // party/song.mod. A greeting path without a folder has an empty parent, which leaves song.mod
    // in the current folder.
    const std::filesystem::path folder =
        options.greeting_file ? std::filesystem::path(greeting_file).parent_path() : std::filesystem::path();
    chosen.music_file = (music.is_absolute() ? music : folder / music).string();
  }
  return chosen;
}

}  // namespace zed
