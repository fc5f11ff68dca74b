#pragma once
// Where the program finds its module and its other data files. The module
// is looked for in this order, the first place that holds an entry of
// that name winning:
//   1. a file the user named (the greeting's music, --music), as named;
//   2. ZEDORI.MOD in the current folder, where the intro always read it;
//   3. ZEDORI.MOD beside the program (the build tree, where it is composed);
//   4. the installed copy, share/zedoriay/ZEDORI.MOD under the prefix the
//      program itself is installed in (found from its own location, so a
//      moved installation finds its own copy).
// An entry that is there but cannot be played (a directory, a broken file)
// still wins: what the user put in the current folder is never passed
// over for another song.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zed {

struct ModuleLocation {
  // What the player opens: the place found, or ZEDORI.MOD in the current
  // folder when none was, so that the load fails as it always did.
  std::string path;
  bool found = false;
  // True when the user named the file: nothing else was looked for.
  bool named = false;
  // Every place looked in, in order, as shown to the user.
  std::vector<std::string> looked_in;
};

// The module to play; named is the file the user asked for, if any.
ModuleLocation locate_module(const std::optional<std::string>& named);
// The same, for a program that lives in program_folder.
ModuleLocation locate_module(const std::optional<std::string>& named, const std::filesystem::path& program_folder);

// One line for standard error when no place held the module: the places
// looked in. Empty when the user named the file (the load says why).
std::string module_not_found(const ModuleLocation& location);

// The folder of the running program's own executable; empty if the system
// does not say.
std::filesystem::path program_folder();
// The installed data folder (share/zedoriay) of a program in program_folder.
std::filesystem::path installed_data_folder(const std::filesystem::path& program_folder);
// A data file of the program (for instance "examples/english.toml"): beside
// the program in the build tree, else in the installed data folder; empty
// when neither holds it.
std::filesystem::path find_data_file(std::string_view relative);

}  // namespace zed
