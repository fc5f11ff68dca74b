/*
 * Compares the files a run is asked to write with each other, with the module and with what is on
 * disk. outputs_of gathers them as Output records, which hold what stat said and the resolved path
 * at that moment. check_outputs and check_writable each gather their own list, return the first
 * problem as a message, and write nothing themselves.
 */
#include "app/output_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace zed {
namespace {

struct Output {
  std::string option;  // as the user wrote it: "--snapshot 10:a.png"
  std::string path;
  bool must_be_regular = true;
  bool exists = false;
  // Filled by stat, and meaningful only when exists is true.
  struct stat info {};
  std::string canonical;  // for outputs that do not exist yet
};

Output output(std::string option, const std::string& path, bool must_be_regular) {
  Output o;
  o.option = std::move(option);
  o.path = path;
  o.must_be_regular = must_be_regular;
  // stat follows symbolic links, so a link is judged by what it leads to, and a dangling one
  // counts as not existing.
  o.exists = ::stat(path.c_str(), &o.info) == 0;
  std::error_code ec;
  // Resolves the part of the path that exists and tidies the rest, so "./a.png" and "a.png" agree
  // before either is there. It is empty when resolving fails.
  o.canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec).string();
  return o;
}

// Device and inode together identify a file, so hard links and different spellings of a path
// compare equal.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool same_output(const Output& a, const Output& b) {
  if (a.exists && b.exists) return same_file(a.info, b.info);
  // Used when at least one of the two is not there yet. Empty paths must not match, or two that
  // could not be resolved would pass for the same file.
  return !a.canonical.empty() && a.canonical == b.canonical;
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::vector<Output> outputs_of(const Options& options) {
  std::vector<Output> outputs;
  // "-" is standard output, so there is no path to check. Other traces pass false, as they may go
  // to a pipe or a device such as /dev/null.
  if (options.trace_file && *options.trace_file != "-") {
    outputs.push_back(output("--trace " + *options.trace_file, *options.trace_file, false));
  }
  if (options.record_file) outputs.push_back(output("--record " + *options.record_file, *options.record_file, true));
  for (const auto& s : options.snapshots) {
    outputs.push_back(output("--snapshot " + std::to_string(s.retrace) + ":" + s.file, s.file, true));
  }
  if (options.dump_frames) {
    // One prefix stands for two files, and each is checked on its own: "run" gives run.rgb and
    // run.pcm.
    for (const char* ext : {".rgb", ".pcm"}) {
      outputs.push_back(output("--dump-frames " + *options.dump_frames, *options.dump_frames + ext, true));
    }
  }
  return outputs;
}

}  // namespace

Result<> check_outputs(const Options& options, const std::string& module_file) {
  const std::vector<Output> outputs = outputs_of(options);
  struct stat module {};
  const bool module_exists = ::stat(module_file.c_str(), &module) == 0;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& o = outputs[i];
    if (module_exists && o.exists && same_file(o.info, module)) {
      return Failure{o.option + " names the module " + module_file + ", which it would overwrite"};
    }
    if (o.must_be_regular && o.exists && !S_ISREG(o.info.st_mode)) {
      return Failure{o.option + ": " + o.path + " is " + kind_of(o.info.st_mode) + ", not a file it can write"};
    }
    // Comparing with earlier outputs only covers each pair once and keeps the message in list
    // order: the third output is compared with the first and the second.
    for (std::size_t j = 0; j < i; ++j) {
      if (same_output(outputs[j], o)) return Failure{outputs[j].option + " and " + o.option + " name the same file"};
    }
  }
  return {};
}

// A file that its owner marked read-only (no write permission for
// anyone) is kept even from a user who could replace it, as is one this
// user may not write.
Result<> check_writable(const Options& options) {
  for (const Output& o : outputs_of(options)) {
    if (!o.exists || !S_ISREG(o.info.st_mode)) continue;
    // The mode bits are tested apart from access(), because access() lets root write even a file
    // of mode 0444.
    if ((o.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(o.path.c_str(), W_OK) != 0) {
      return Failure{"cannot write " + o.path + ": it is read-only"};
    }
  }
  return {};
}

}  // namespace zed
