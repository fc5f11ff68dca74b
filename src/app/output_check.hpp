#pragma once
// The files a run will write, checked before anything runs: none of them
// may be the module the intro reads (through any path or link), no two may
// be the same file, and a snapshot or a recording goes to a regular file
// (a FIFO or a device would block or could not take the file's rename).
// The trace may go anywhere a user plainly means: '-', /dev/stdout, a
// pipe to another program.
#include <string>

#include "app/options.hpp"
#include "core/result.hpp"

namespace zed {

// Succeeds when the outputs can be written without harm; else says which
// output is wrong, in one line, and the run is misuse (exit code 2).
Result<> check_outputs(const Options& options, const std::string& module_file);
// Succeeds when every output that exists already may be replaced: a
// read-only file is kept, and the run cannot start (exit code 1).
Result<> check_writable(const Options& options);

}  // namespace zed
