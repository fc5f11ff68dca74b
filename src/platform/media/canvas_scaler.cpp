/*
 * Scales frames to the recording's canvas, as RGB words or directly as YUV planes.
 * CanvasScaler::draw first reduces a frame to colour numbers and a colour table, compares both
 * with those of the last picture, and stops if nothing changed. Otherwise it stores them and calls
 * one of four drawing functions, chosen by text or graphics and by canvas format. These build one
 * scaled row and copy it downwards where rows repeat.
 */
#include "platform/media/canvas_scaler.hpp"

#include <algorithm>
#include <cstring>

#include "display/dac_colour.hpp"
#include "platform/media/yuv_colour.hpp"
#include "text/text_renderer.hpp"

namespace zed {
namespace {

constexpr std::size_t graphics_wide = 320;
constexpr std::size_t graphics_high = 200;
constexpr std::size_t canvas_wide = static_cast<std::size_t>(record_width);

// floor((a + b) / 2) in each of the three colour bytes.
constexpr std::uint32_t average(std::uint32_t a, std::uint32_t b) {
  // The shared bits plus half of the differing ones give the average without overflow. The mask
  // drops each byte's lowest bit, so the shift cannot carry it into the byte below: 3 and 6 give 2
  // + 2 = 4.
  return (a & b) + (((a ^ b) & 0x00FEFEFEu) >> 1);
}

// Widens each source row once, then copies it to the five rows below: source row 2 fills canvas
// rows 12 to 17. The stride is in words.
void draw_graphics(const std::uint8_t* indexes, const std::array<std::uint32_t, 256>& colour,
                   std::span<std::uint32_t> out, std::size_t stride) {
  for (std::size_t y = 0; y < graphics_high; ++y) {
    const std::uint8_t* src = indexes + y * graphics_wide;
    std::uint32_t* dst = out.data() + 6 * y * stride;
    for (std::size_t x = 0; x < graphics_wide; ++x) std::fill_n(dst + 5 * x, 5, colour[src[x]]);
    for (std::size_t r = 1; r < 6; ++r) std::copy_n(dst, canvas_wide, dst + r * stride);
  }
}

// One row of the text screen, 640 pixels, as the 1600 of the canvas.
void text_row(const std::uint8_t* src, const std::array<std::uint32_t, 256>& colour, std::uint32_t* dst) {
  for (std::size_t x = 0; x < static_cast<std::size_t>(text_pixels_wide); x += 2) {
    // The mask keeps the index within the 16 entries that draw fills for text.
    const std::uint32_t a = colour[src[x] & 0x0Fu];
    const std::uint32_t b = colour[src[x + 1] & 0x0Fu];
    // Two source pixels make five canvas pixels, so the pair at x = 6 starts at 6 / 2 * 5 = 15.
    std::uint32_t* d = dst + x / 2 * 5;
    d[0] = a;
    d[1] = a;
    d[2] = average(a, b);
    d[3] = b;
    d[4] = b;
  }
}

// Each source row fills three canvas rows: row 7 goes to rows 21 to 23.
void draw_text(const std::uint8_t* indexes, const std::array<std::uint32_t, 256>& colour,
               std::span<std::uint32_t> out, std::size_t stride) {
  const auto wide = static_cast<std::size_t>(text_pixels_wide);
  for (std::size_t y = 0; y < static_cast<std::size_t>(text_pixels_high); ++y) {
    std::uint32_t* dst = out.data() + 3 * y * stride;
    text_row(indexes + y * wide, colour, dst);
    std::copy_n(dst, canvas_wide, dst + stride);
    std::copy_n(dst, canvas_wide, dst + 2 * stride);
  }
}

// Copies the row at first to the count - 1 rows below it.
void repeat_row(std::uint8_t* first, std::size_t stride, std::size_t wide, std::size_t count) {
  // Here count includes the first row, and both stride and wide are in bytes.
  for (std::size_t r = 1; r < count; ++r) std::memcpy(first + r * stride, first, wide);
}

// A graphics pixel is a 5 x 6 block, so every chroma sample (2 x 2) lies
// in one source row, and across, in blocks of five, on the pixels
// 2k, 2k, (2k and 2k + 1), 2k + 1, 2k + 1 of that row.
void draw_graphics_yuv(const std::uint8_t* indexes, const std::array<std::uint32_t, 256>& colour,
                       const Canvas& out) {
  // Converting each of the 256 colours once leaves only table lookups for most samples. Passing a
  // colour twice to the chroma functions gives the value for a sample that lies wholly within that
  // colour.
  std::array<std::uint8_t, 256> y_of{};
  std::array<std::uint8_t, 256> cb_of{};
  std::array<std::uint8_t, 256> cr_of{};
  for (std::size_t i = 0; i < colour.size(); ++i) {
    y_of[i] = luma(colour[i]);
    cb_of[i] = chroma_blue(colour[i], colour[i]);
    cr_of[i] = chroma_red(colour[i], colour[i]);
  }
  const auto [ys, cbs, crs] = out.strides;
  for (std::size_t y = 0; y < graphics_high; ++y) {
    const std::uint8_t* src = indexes + y * graphics_wide;
    std::uint8_t* luma_row = out.planes[0] + 6 * y * ys;
    for (std::size_t x = 0; x < graphics_wide; ++x) std::memset(luma_row + 5 * x, y_of[src[x]], 5);
    repeat_row(luma_row, ys, canvas_wide, 6);
    // Six canvas rows are three chroma rows, so source row 2 starts at chroma row 6.
    std::uint8_t* cb = out.planes[1] + 3 * y * cbs;
    std::uint8_t* cr = out.planes[2] + 3 * y * crs;
    for (std::size_t k = 0; k < graphics_wide / 2; ++k) {
      const std::uint8_t a = src[2 * k];
      const std::uint8_t b = src[2 * k + 1];
      std::uint8_t* u = cb + 5 * k;
      std::uint8_t* v = cr + 5 * k;
      u[0] = u[1] = cb_of[a];
      v[0] = v[1] = cr_of[a];
      // This sample covers canvas columns 10k + 4 and 10k + 5, the last of pixel 2k and the first
      // of pixel 2k + 1. It is the only one of the five that needs both colours.
      u[2] = chroma_blue(colour[a], colour[b]);
      v[2] = chroma_red(colour[a], colour[b]);
      u[3] = u[4] = cb_of[b];
      v[3] = v[4] = cr_of[b];
    }
    repeat_row(cb, cbs, canvas_wide / 2, 3);
    repeat_row(cr, crs, canvas_wide / 2, 3);
  }
}

// Text rows are tripled, so the two rows of a chroma sample may come
// from two source rows: its colour is the lower one's, as FFmpeg's
// scaler takes it.
void draw_text_yuv(const std::uint8_t* indexes, const std::array<std::uint32_t, 256>& colour, const Canvas& out,
                   std::vector<std::uint32_t>& row) {
  const auto wide = static_cast<std::size_t>(text_pixels_wide);
  // The buffer belongs to the caller, which keeps it between pictures so that it is not allocated
  // again.
  row.resize(canvas_wide);
  const auto [ys, cbs, crs] = out.strides;
  for (std::size_t y = 0; y < static_cast<std::size_t>(text_pixels_high); ++y) {
    text_row(indexes + y * wide, colour, row.data());
    std::uint8_t* luma_row = out.planes[0] + 3 * y * ys;
    for (std::size_t x = 0; x < canvas_wide; ++x) luma_row[x] = luma(row[x]);
    repeat_row(luma_row, ys, canvas_wide, 3);
  }
  // Chroma needs its own pass, because its rows do not line up with the tripled source rows.
  for (std::size_t r = 0; r < static_cast<std::size_t>(record_height) / 2; ++r) {
    // The lower canvas row of the sample is 2r + 1, and dividing by 3 gives its source row. For r
    // = 1, canvas rows 2 and 3 come from source rows 0 and 1, and row 1 is taken. The last, r =
    // 599, gives 1199 / 3 = 399.
    text_row(indexes + (2 * r + 1) / 3 * wide, colour, row.data());
    std::uint8_t* cb = out.planes[1] + r * cbs;
    std::uint8_t* cr = out.planes[2] + r * crs;
    for (std::size_t j = 0; j < canvas_wide / 2; ++j) {
      cb[j] = chroma_blue(row[2 * j], row[2 * j + 1]);
      cr[j] = chroma_red(row[2 * j], row[2 * j + 1]);
    }
  }
}

}  // namespace

// A drawing covers the whole picture, so successive calls may pass different canvases. After false
// the canvas passed in is untouched, and the current picture is in the one drawn last.
bool CanvasScaler::draw(const Frame& frame, const Canvas& out) {
  std::array<std::uint32_t, 256> colour{};
  const bool text = frame.is_text();
  // The first frame, and a change between text and graphics, always cause a drawing.
  bool same = drawn_ && text == text_;
  if (text) {
    // The other 240 entries stay zero, so comparing whole tables still works.
    for (std::size_t c = 0; c < 16; ++c) colour[c] = xrgb(text_colour_rgb(frame, static_cast<std::uint8_t>(c)));
    // The rendered screen, not the characters: the cursor and blinking
    // characters change the picture by the retrace alone.
    scratch_.resize(static_cast<std::size_t>(text_pixels_wide) * text_pixels_high);
    render_text_colours(frame, scratch_);
    same = same && colour == colours_ && scratch_ == indexes_;
    // Swapping avoids a copy and keeps both buffers' storage for later frames.
    if (!same) indexes_.swap(scratch_);
  } else {
    const std::array<Rgb, 256> rgb = palette_rgb(frame.dac);
    for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = xrgb(rgb[i]);
    same = same && colour == colours_ && indexes_.size() == frame.pixels.size() &&
           std::memcmp(indexes_.data(), frame.pixels.data(), frame.pixels.size()) == 0;
    if (!same) indexes_.assign(frame.pixels.begin(), frame.pixels.end());
  }
  // From here on the stored state describes the new picture, so the drawing below must be carried
  // through.
  if (same) return false;
  colours_ = colour;
  text_ = text;
  drawn_ = true;
  if (out.yuv420) {
    if (text) {
      draw_text_yuv(indexes_.data(), colours_, out, row_);
    } else {
      draw_graphics_yuv(indexes_.data(), colours_, out);
    }
    return true;
  }
  // Strides come in bytes, while the RGB functions count words: 6400 bytes are 1600 words.
  const std::size_t stride = out.strides[0] / 4;
  const std::span<std::uint32_t> words(reinterpret_cast<std::uint32_t*>(out.planes[0]), stride * record_height);
  if (text) {
    draw_text(indexes_.data(), colours_, words, stride);
  } else {
    draw_graphics(indexes_.data(), colours_, words, stride);
  }
  return true;
}

// Leaves yuv420 at its default of false, which selects RGB. Both overloads share one remembered
// picture, so this returns false for a picture that the other has just drawn.
bool CanvasScaler::draw(const Frame& frame, std::span<std::uint32_t> out, std::size_t stride) {
  Canvas canvas;
  canvas.planes[0] = reinterpret_cast<std::uint8_t*>(out.data());
  canvas.strides[0] = stride * 4;
  return draw(frame, canvas);
}

}  // namespace zed
