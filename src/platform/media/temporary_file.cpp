#include "platform/media/temporary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

namespace zed {
namespace {

// The few files a run writes at once (a recording, a snapshot).
constexpr std::size_t slots = 8;
std::array<std::array<char, PATH_MAX>, slots> listed_names{};
std::array<std::atomic<bool>, slots> listed{};

bool list(const std::string& name) {
  if (name.size() >= PATH_MAX) return false;
  for (std::size_t i = 0; i < slots; ++i) {
    if (listed[i].load()) continue;
    std::memcpy(listed_names[i].data(), name.c_str(), name.size() + 1);
    listed[i].store(true);
    return true;
  }
  return false;
}

void unlist(const std::string& name) {
  for (std::size_t i = 0; i < slots; ++i) {
    if (listed[i].load() && name == listed_names[i].data()) listed[i].store(false);
  }
}

// The longest name a directory entry can have on the usual file systems.
constexpr std::size_t longest_name = 255;

// A temporary base name that says what it is and whose it is:
// ".NAME.KIND-XXXXXX", six random letters or digits at the end, with
// NAME cut short where the whole would not fit a directory entry.
std::string temporary_base(const std::string& base, const std::string& kind, std::mt19937& random) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  const std::string tail = "." + kind + "-";
  const std::size_t room = longest_name - std::min(longest_name, 1 + tail.size() + 6);
  std::string name = "." + base.substr(0, std::min(base.size(), room)) + tail;
  for (int i = 0; i < 6; ++i) name += alphabet[pick(random)];
  return name;
}

// Where a write to path lands: path itself, or the file its symbolic
// links lead to (a link that leads nowhere yet names the file to make).
std::string followed(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::array<char, PATH_MAX> link{};
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size() - 1);
    if (n <= 0) return at;
    const std::string to(link.data(), static_cast<std::size_t>(n));
    const std::size_t slash = at.rfind('/');
    at = to.starts_with("/") || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
  }
  return at;
}

}  // namespace

std::string written_target(const std::string& target) { return followed(target); }

Result<std::string> create_temporary_beside(const std::string& named, const std::string& kind) {
  const std::string target = followed(named);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::mt19937 random(std::random_device{}());
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = dir + temporary_base(base, kind, random);
    if (name == target) continue;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & ~mask);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Failure{"cannot write " + named + ": " + std::strerror(errno)};
    ::close(fd);
    if (!list(name)) {
      ::unlink(name.c_str());
      return Failure{"cannot write " + named + ": too many files at once"};
    }
    return name;
  }
  return Failure{"cannot write " + named + ": no free temporary name beside it"};
}

Result<> commit_temporary(const std::string& temporary, const std::string& target) {
  if (std::rename(temporary.c_str(), followed(target).c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    discard_temporary(temporary);
    return Failure{"cannot write " + target + ": " + reason};
  }
  unlist(temporary);
  return {};
}

void discard_temporary(const std::string& temporary) {
  ::unlink(temporary.c_str());
  unlist(temporary);
}

void remove_temporaries_now() {
  for (std::size_t i = 0; i < slots; ++i) {
    if (listed[i].load()) ::unlink(listed_names[i].data());
  }
}

}  // namespace zed
