#pragma once
// The six pictures carried inside the executable, exactly as the picture
// generator wrote them (8-bit BMP files).
#include <cstdint>
#include <span>

namespace zed {

enum class PictureId { font, date, zedoriay, name, backdrop, cake };

std::span<const std::uint8_t> embedded_picture(PictureId id);

}  // namespace zed
