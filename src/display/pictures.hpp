#pragma once
// 8-bit BMP pictures used in place, and the PictureStore: the path tables
// and the five full-screen pictures of the run in one contiguous block,
// whose slots the effects reuse as work buffers once shown.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "art/greeting_pictures.hpp"
#include "display/video_device.hpp"

namespace zed {

// A picture as the routines read it: width at bytes 18-19, height at
// 22-23, colour table (blue, green, red, reserved) at 54, pixels at 1078,
// rows bottom-up. Nothing else is read and nothing is checked.
struct Picture {
  const std::uint8_t* bytes = nullptr;

  [[nodiscard]] std::uint16_t width() const;
  [[nodiscard]] std::uint16_t height() const;
};

// A 65,536-byte view that begins a few bytes before its slot; offsets are
// 16-bit, so every access stays inside the store's block.
class SlotWindow {
 public:
  SlotWindow() = default;
  explicit SlotWindow(std::uint8_t* base) : base_(base) {}
  std::uint8_t& operator[](std::uint16_t offset) const { return base_[offset]; }
  [[nodiscard]] std::uint8_t* base() const { return base_; }

 private:
  std::uint8_t* base_ = nullptr;
};

enum class Slot : std::uint8_t { date = 1, zedoriay = 2, name = 3, backdrop = 4, cake = 5 };

class PictureStore {
 public:
  static constexpr std::size_t path_table_size = 160;
  static constexpr std::size_t slot_size = 65078;
  static constexpr std::size_t slot_count = 5;
  static constexpr std::size_t slots_offset = 2 * path_table_size;
  // Where each slot's window begins, counted back from the slot's first byte.
  static constexpr std::array<std::size_t, slot_count> window_lead = {13, 3, 9, 15, 5};
  // The block ends where the cake slot's window ends, so that every window
  // offset is a byte of the block (the cake window reaches 453 bytes past
  // its slot; nothing reads them).
  static constexpr std::size_t block_size = slots_offset + 4 * slot_size - 5 + 65536;

  // Fills the path tables and copies in the five full-screen pictures of
  // the set; without one, those of the default greeting.
  explicit PictureStore(const PictureSet& pictures);
  PictureStore() : PictureStore(default_pictures()) {}

  std::span<std::uint8_t, path_table_size> path_x() { return std::span<std::uint8_t, path_table_size>(block_.data(), path_table_size); }
  std::span<std::uint8_t, path_table_size> path_y() {
    return std::span<std::uint8_t, path_table_size>(block_.data() + path_table_size, path_table_size);
  }
  // The slot's 65,078 bytes; slot byte i is byte i + 1 of its picture.
  std::span<std::uint8_t, slot_size> slot(Slot s) {
    return std::span<std::uint8_t, slot_size>(block_.data() + slot_start(s), slot_size);
  }
  [[nodiscard]] Picture picture(Slot s) const { return Picture{block_.data() + slot_start(s)}; }
  SlotWindow window(Slot s) { return SlotWindow(block_.data() + slot_start(s) - window_lead[index(s)]); }
  std::span<std::uint8_t> block() { return block_; }

  static constexpr std::size_t index(Slot s) { return static_cast<std::size_t>(s) - 1; }
  static constexpr std::size_t slot_start(Slot s) { return slots_offset + slot_size * index(s); }

 private:
  std::vector<std::uint8_t> block_;
};

// path_x[i] = 160 + 66 cos(i / 13), path_y[i] = 100 + 66 sin(i / 23), rounded.
std::uint8_t path_x_value(std::size_t i);
std::uint8_t path_y_value(std::size_t i);

// Loads all 256 colour-table entries, each level shifted right by 2.
void load_picture_palette(VideoDevice& video, Picture picture);
// Copies the pixels top row first to (x, y); 16-bit wrapping destination,
// w / 4 four-byte moves then single bytes per row, no clipping.
void blit_picture(VideoDevice& video, std::uint16_t x, std::uint16_t y, Picture picture);
void show_picture(VideoDevice& video, Picture picture);
void show_backdrop_picture(VideoDevice& video, PictureStore& store);
void show_date_picture(VideoDevice& video, PictureStore& store);
void show_zedoriay_picture(VideoDevice& video, PictureStore& store);
void show_cake_picture(VideoDevice& video, PictureStore& store);
// Turns slot 3 into logo_image (the logo top row first) behind a black palette.
void prepare_name_picture(VideoDevice& video, PictureStore& store);

}  // namespace zed
