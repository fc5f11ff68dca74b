#pragma once
// Snapshots as PNG files: graphics frames as 8-bit indexed images whose
// palette is the DAC in 8-bit levels, text frames as RGB images.
#include <string>

#include "core/frame.hpp"
#include "core/result.hpp"

namespace zed {

// Writes the frame to path; a failure names the file as `shown_as` (the
// file the user asked for, when path is its temporary name).
Result<> write_png(const std::string& path, const Frame& frame, const std::string& shown_as = {});

}  // namespace zed
