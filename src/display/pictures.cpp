/*
 * Holds five BMP pictures and two path tables in one block, and shows a picture by loading its 256
 * colours into the DAC and then copying its pixels to the frame buffer. Pictures are read in place
 * from their file bytes: colours from offset 54, pixel rows from offset 1078. The name picture
 * differs: prepare_name_picture replaces the start of its slot with plain screen pixels.
 */
#include "display/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace zed {

std::uint16_t Picture::width() const {
  return static_cast<std::uint16_t>(bytes[18] | (bytes[19] << 8));
}

std::uint16_t Picture::height() const {
  return static_cast<std::uint16_t>(bytes[22] | (bytes[23] << 8));
}

// Stays within 94..226, so it fits a byte; one full turn takes about 82 entries (2 pi x 13).
std::uint8_t path_x_value(std::size_t i) {
  return static_cast<std::uint8_t>(std::lround(160.0 + 66.0 * std::cos(static_cast<double>(i) / 13.0)));
}

std::uint8_t path_y_value(std::size_t i) {
  return static_cast<std::uint8_t>(std::lround(100.0 + 66.0 * std::sin(static_cast<double>(i) / 23.0)));
}

PictureStore::PictureStore(const PictureSet& pictures) : block_(block_size, 0) {
  for (std::size_t i = 0; i < path_table_size; ++i) {
    block_[i] = path_x_value(i);
    block_[path_table_size + i] = path_y_value(i);
  }
  static constexpr PictureId order[slot_count] = {PictureId::date, PictureId::zedoriay, PictureId::name,
                                                  PictureId::backdrop, PictureId::cake};
  for (std::size_t k = 0; k < slot_count; ++k) {
    const std::vector<std::uint8_t>& bytes = pictures[order[k]];
    // A longer file is cut at slot_size so that it cannot run into the next slot; a shorter one
    // leaves zeros behind it.
    std::memcpy(block_.data() + slots_offset + k * slot_size, bytes.data(), std::min(bytes.size(), slot_size));
  }
}

void load_picture_palette(VideoDevice& video, Picture picture) {
  for (std::size_t i = 0; i < 256; ++i) {
    video.write_port(port::dac_write_index, static_cast<std::uint8_t>(i));
    // A BMP colour is stored blue, green, red, spare, while the DAC takes red first, hence the
    // descending offsets; the shift brings 0..255 down to 0..63.
    video.write_port(port::dac_data, static_cast<std::uint8_t>(picture.bytes[56 + 4 * i] >> 2));
    video.write_port(port::dac_data, static_cast<std::uint8_t>(picture.bytes[55 + 4 * i] >> 2));
    video.write_port(port::dac_data, static_cast<std::uint8_t>(picture.bytes[54 + 4 * i] >> 2));
  }
}

void blit_picture(VideoDevice& video, std::uint16_t x, std::uint16_t y, Picture picture) {
  FrameBuffer& fb = video.frame_buffer();
  const std::uint16_t w = picture.width();
  const std::uint16_t h = picture.height();
  auto d = static_cast<std::uint16_t>(y * 320u + x);
  for (std::uint16_t r = 0; r < h; ++r) {
    // The stored rows run bottom-up, so the top row is the last one.
    const std::uint8_t* source = picture.bytes + 1078 + static_cast<std::size_t>(h - 1u - r) * w;
    std::uint16_t o = d;
    std::size_t j = 0;
    for (std::size_t m = 0; m < w / 4u; ++m) {
      // A four-byte move; bytes past 65,535 wrap to the start.
      for (std::size_t b = 0; b < 4; ++b) fb[static_cast<std::uint16_t>(o + b)] = source[j + b];
      o = static_cast<std::uint16_t>(o + 4u);
      j += 4;
    }
    // The w mod 4 pixels left over from the four-byte moves.
    for (; j < w; ++j) {
      fb[o] = source[j];
      o = static_cast<std::uint16_t>(o + 1u);
    }
    d = static_cast<std::uint16_t>(d + 320u);
  }
}

void show_picture(VideoDevice& video, Picture picture) {
  load_picture_palette(video, picture);
  blit_picture(video, 0, 0, picture);
}

void show_backdrop_picture(VideoDevice& video, PictureStore& store) { show_picture(video, store.picture(Slot::backdrop)); }
void show_date_picture(VideoDevice& video, PictureStore& store) { show_picture(video, store.picture(Slot::date)); }
void show_zedoriay_picture(VideoDevice& video, PictureStore& store) { show_picture(video, store.picture(Slot::zedoriay)); }
void show_cake_picture(VideoDevice& video, PictureStore& store) { show_picture(video, store.picture(Slot::cake)); }

// The frame buffer serves as scratch space: the blit turns the bottom-up rows top-down, and the
// copy must come before clear_screen wipes them. The copy overwrites the slot's BMP header and
// colours, so the slot can no longer be passed to blit_picture or show_picture.
void prepare_name_picture(VideoDevice& video, PictureStore& store) {
  blacken_dac(video, 255, 1);
  blit_picture(video, 0, 0, store.picture(Slot::name));
  std::uint8_t* slot = store.slot(Slot::name).data();
  const std::uint8_t* fb = video.frame_buffer().data();
  for (std::size_t i = 0; i < FrameBuffer::visible; i += 2) std::memcpy(slot + i, fb + i, 2);
  clear_screen(video);
}

}  // namespace zed
