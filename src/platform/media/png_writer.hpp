#pragma once
// Snapshots as PNG files: graphics frames as 8-bit indexed images whose
// palette is the DAC in 8-bit levels, text frames as RGB images.
#include <string>

#include "core/frame.hpp"
#include "core/result.hpp"

namespace zed {

Result<> write_png(const std::string& path, const Frame& frame);

}  // namespace zed
