#pragma once
// Files that take their name only when complete. Each is written under a
// temporary name in its target's directory (so that the final rename
// stays on one file system and is atomic) that says what it is:
// ".NAME.KIND-XXXXXX", so that one left by a process killed outright is
// recognised. A target that is a symbolic link is written through it, to
// the file it leads to, as cp does: the link stays. While they exist the
// temporary files are listed where a signal handler can remove them, so
// that not even a process ended at once leaves one behind.
#include <string>

#include "core/result.hpp"

namespace zed {

// Creates an empty file beside target (beside the file its links lead
// to) under a fresh temporary name for a file of this kind ("snapshot",
// "recording"), with the permissions of any file the user makes, and
// lists it; returns its name, or why no file can be made there.
Result<std::string> create_temporary_beside(const std::string& target, const std::string& kind);
// The file a write to target lands on: target, or where its symbolic
// links lead.
std::string written_target(const std::string& target);
// Renames a listed temporary file over target (through its links) and
// unlists it; on failure
// the temporary file is removed.
Result<> commit_temporary(const std::string& temporary, const std::string& target);
// Removes a listed temporary file and unlists it.
void discard_temporary(const std::string& temporary);

// Removes every listed temporary file. Only async-signal-safe calls: for
// the handler of a signal that ends the process at once.
void remove_temporaries_now();

}  // namespace zed
