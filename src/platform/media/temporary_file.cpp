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

// A temporary base name as long as the target's base name (at least one
// character): a dot, as much of the target's name as fits, a tilde and
// six random letters or digits; shorter names are the dot and random
// characters alone.
std::string temporary_base(const std::string& base, std::mt19937& random) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  const std::size_t n = std::max<std::size_t>(base.size(), 1);
  std::string name;
  if (n >= 9) {
    name = "." + base.substr(0, n - 8) + "~";
  } else if (n >= 2) {
    name = ".";
  }
  while (name.size() < n) name += alphabet[pick(random)];
  return name;
}

}  // namespace

Result<std::string> create_temporary_beside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::mt19937 random(std::random_device{}());
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = dir + temporary_base(base, random);
    if (name == target) continue;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & ~mask);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Failure{"cannot write " + target + ": " + std::strerror(errno)};
    ::close(fd);
    if (!list(name)) {
      ::unlink(name.c_str());
      return Failure{"cannot write " + target + ": too many files at once"};
    }
    return name;
  }
  return Failure{"cannot write " + target + ": no free temporary name beside it"};
}

Result<> commit_temporary(const std::string& temporary, const std::string& target) {
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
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
