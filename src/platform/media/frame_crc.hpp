#pragma once
// The CRC-32 of a presented frame, for the frame trace.
#include <cstddef>
#include <cstdint>

#include "core/frame.hpp"

namespace zed {

// CRC-32 (IEEE) of the frame as presented: the visible bytes then the DAC,
// or in text mode the characters, the attributes and the DAC.
std::uint32_t frame_crc(const Frame& frame);
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace zed
