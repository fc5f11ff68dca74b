/*
 * Finds the module and the data files from the current folder and the program's own location.
 * locate_module builds the list of places and records both the result and the places tried, from
 * which module_not_found makes its line. find_data_file searches the program's folders only.
 * Nothing is opened here: an entry's presence decides.
 */
#include "app/module_location.hpp"

#include <system_error>

#include "intro/texts.hpp"

#ifndef ZED_DATA_FROM_BIN
// Taken from the executable's folder: a program in /usr/bin gets /usr/share/zedoriay. A build may
// define another path.
#define ZED_DATA_FROM_BIN "../share/zedoriay"
#endif

namespace zed {
namespace {

// Anything of that name, even a dangling link: it is what the user put there.
bool entry_exists(const std::filesystem::path& p) {
  // symlink_status looks at the link itself and does not follow it, which is what lets a dangling
  // link count.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

}  // namespace

std::filesystem::path program_folder() {
  std::error_code ec;
  // On Linux this link leads to the running executable, whatever the current folder or argv[0]
  // says.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

std::filesystem::path installed_data_folder(const std::filesystem::path& folder) {
  return (folder / ZED_DATA_FROM_BIN).lexically_normal();
}

ModuleLocation locate_module(const std::optional<std::string>& named) { return locate_module(named, program_folder()); }

ModuleLocation locate_module(const std::optional<std::string>& named, const std::filesystem::path& folder) {
  ModuleLocation location;
  if (named) {
    // What the user named is played or refused as named; nothing else is
    // tried in its place.
    location.path = *named;
    location.named = true;
    location.looked_in.push_back(*named);
    location.found = entry_exists(*named);
    return location;
  }
  const std::string name = module_file_name();
  // The bare name stands for the current folder; it is the only place tried when the program's
  // folder is unknown.
  std::vector<std::filesystem::path> places = {name};
  if (!folder.empty()) {
    places.push_back(folder / name);
    places.push_back(installed_data_folder(folder) / name);
  }
  // The loop goes on after a hit so that looked_in lists every place, while the test of found
  // keeps the path of the first.
  for (const std::filesystem::path& place : places) {
    location.looked_in.push_back(place == name ? "./" + name : place.string());
    if (!location.found && entry_exists(place)) {
      location.path = place.string();
      location.found = true;
    }
  }
  if (!location.found) location.path = name;
  return location;
}

std::string module_not_found(const ModuleLocation& location) {
  if (location.found || location.named) return {};
  std::string line = "no " + std::string(module_file_name()) + " found; looked in ";
  for (std::size_t i = 0; i < location.looked_in.size(); ++i) {
    // Three places read "a, b and c", two read "a and b".
    if (i > 0) line += i + 1 == location.looked_in.size() ? " and " : ", ";
    line += location.looked_in[i];
  }
  return line;
}

std::filesystem::path find_data_file(std::string_view relative) {
  const std::filesystem::path folder = program_folder();
  if (folder.empty()) return {};
  for (const std::filesystem::path& base : {folder, installed_data_folder(folder)}) {
    if (entry_exists(base / relative)) return base / relative;
  }
  return {};
}

}  // namespace zed
