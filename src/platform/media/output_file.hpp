#pragma once
// A file that takes its name only when it is complete.
//
// It is written under a temporary name in the target's directory (see
// temporary_file.hpp: the final rename stays on one file system and is
// atomic, and even a process ended at once leaves no temporary file), so
// an existing file at the target is replaced only by a finished one, and
// a file that is never committed leaves nothing behind.
#include <memory>
#include <string>

#include "core/result.hpp"

namespace zed {

class OutputFile {
 public:
  // Creates the temporary file beside path, with the permissions of any
  // file the user makes, named for its kind (temporary_file.hpp). Fails
  // when path is a directory or its directory cannot take a file; the
  // reason is one line without the file's name.
  static Result<std::unique_ptr<OutputFile>> create(const std::string& path, const std::string& kind = "recording");
  // Discards the file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The name the file is written under until it is committed.
  [[nodiscard]] const std::string& temporary_path() const { return temporary_; }
  // The name it takes when complete.
  [[nodiscard]] const std::string& path() const { return path_; }

  // Renames the finished file over path. On a failure the temporary file
  // is removed, and the reason is one line without the file's name.
  Result<> commit();
  // For a file that is complete but holds less than was meant: renames it
  // beside path under a name that says so (NAME.partial.EXT, the first
  // free one of .partial, .partial-2, ...), which leaves path as it was.
  // Returns that name; on a failure the temporary file is removed.
  Result<std::string> commit_partial();
  // Removes the temporary file; nothing at path changes.
  void discard();

 private:
  OutputFile(std::string path, std::string temporary) : path_(std::move(path)), temporary_(std::move(temporary)) {}
  Result<> rename_to(const std::string& name);
  std::string path_;
  std::string temporary_;
  bool pending_ = true;  // the temporary file exists
};

}  // namespace zed
