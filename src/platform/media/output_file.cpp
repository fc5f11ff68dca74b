#include "platform/media/output_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/media/temporary_file.hpp"

namespace zed {
namespace {

// The reason of a failure from the temporary files, without the name
// they put before it.
std::string reason(const std::string& failure) {
  const std::size_t colon = failure.find(": ");
  return colon == std::string::npos ? failure : failure.substr(colon + 2);
}

// The name for a partial file: the target's name with ".partial" before
// its extension (the first free one of ".partial", ".partial-2", ...),
// cut short where the directory could not hold a name so long.
std::string partial_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string ext = has_ext ? path.substr(dot) : std::string();
  const std::string stem = path.substr(dir.size(), (has_ext ? dot : path.size()) - dir.size());
  constexpr std::size_t longest_name = 255;
  for (int n = 1;; ++n) {
    const std::string tag = n == 1 ? ".partial" : ".partial-" + std::to_string(n);
    const std::size_t room = longest_name - std::min(longest_name, tag.size() + ext.size());
    const std::string name = dir + stem.substr(0, std::min(stem.size(), room)) + tag + ext;
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
  }
}

}  // namespace

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path, const std::string& kind) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Failure{"it is a directory"};
  Result<std::string> temporary = create_temporary_beside(path, kind);
  if (!temporary) return Failure{reason(temporary.error())};
  return std::unique_ptr<OutputFile>(new OutputFile(path, temporary.value()));
}

OutputFile::~OutputFile() { discard(); }

Result<> OutputFile::rename_to(const std::string& name) {
  if (!pending_) return Failure{"the file is gone"};
  pending_ = false;  // committed, or removed on a failure
  const Result<> committed = commit_temporary(temporary_, name);
  if (!committed) return Failure{reason(committed.error())};
  return {};
}

Result<> OutputFile::commit() { return rename_to(path_); }

Result<std::string> OutputFile::commit_partial() {
  const std::string name = partial_name(path_);
  const Result<> committed = rename_to(name);
  if (!committed) return Failure{committed.error()};
  return name;
}

void OutputFile::discard() {
  if (!pending_) return;
  discard_temporary(temporary_);
  pending_ = false;
}

}  // namespace zed
