/*
 * Writes frames as a raw picture stream and pads the sound with silence to match. The last
 * converted frame stays in picture_, so a gap in the retrace numbers is filled by writing it
 * again. A failed write only sets failed_, which surfaces as QuitRequest at the next callback or
 * as a Failure from finish().
 */
#include "platform/media/frame_dump.hpp"

#include <cerrno>
#include <cstring>

#include "display/dac_colour.hpp"
#include "core/retrace_clock.hpp"
#include "text/text_renderer.hpp"

namespace zed {
namespace {

constexpr std::size_t dump_wide = static_cast<std::size_t>(text_pixels_wide);
constexpr std::size_t dump_high = static_cast<std::size_t>(text_pixels_high);

void to_picture(const Frame& frame, std::vector<std::uint8_t>& rgb) {
  rgb.resize(dump_wide * dump_high * 3);
  if (frame.is_text()) {
    rgb = render_text_rgb(frame);
    return;
  }
  const std::array<Rgb, 256> colour = palette_rgb(frame.dac);
  for (std::size_t y = 0; y < dump_high; ++y) {
    for (std::size_t x = 0; x < dump_wide; ++x) {
      // Halving both coordinates doubles the 320-wide source: x 639, y 399 reads pixel 199 * 320 +
      // 319 = 63999.
      const Rgb c = colour[frame.pixels[y / 2 * 320 + x / 2]];
      std::uint8_t* out = rgb.data() + 3 * (y * dump_wide + x);
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
  }
}

}  // namespace

Result<std::unique_ptr<FrameDump>> FrameDump::open(const std::string& prefix) {
  std::unique_ptr<FrameDump> dump(new FrameDump);
  dump->prefix_ = prefix;
  dump->video_ = std::fopen((prefix + ".rgb").c_str(), "wb");
  // The second open is skipped when the first fails, so one null check covers both.
  dump->sound_ = dump->video_ == nullptr ? nullptr : std::fopen((prefix + ".pcm").c_str(), "wb");
  if (dump->sound_ == nullptr) return Failure{"cannot write the frames to " + prefix + ".rgb and .pcm: " + std::strerror(errno)};
  return dump;
}

FrameDump::~FrameDump() {
  if (video_ != nullptr) std::fclose(video_);
  if (sound_ != nullptr) std::fclose(sound_);
}

void FrameDump::write_picture() {
  if (std::fwrite(picture_.data(), 1, picture_.size(), video_) != picture_.size()) failed_ = true;
}

void FrameDump::pad_sound_to(std::uint64_t samples) {
  static constexpr std::int16_t silence[2 * 1024] = {};
  while (samples_written_ < samples) {
    // Counts are stereo pairs of 4 bytes: a gap of 2500 goes out as 1024, 1024 and 452.
    const std::uint64_t n = std::min<std::uint64_t>(samples - samples_written_, 1024);
    if (std::fwrite(silence, 4, n, sound_) != n) failed_ = true;
    samples_written_ += n;
  }
}

void FrameDump::on_audio(std::span<const std::int16_t> interleaved_stereo) {
  if (failed_) throw QuitRequest{};
  const std::size_t n = interleaved_stereo.size() / 2;
  if (std::fwrite(interleaved_stereo.data(), 4, n, sound_) != n) failed_ = true;
  samples_written_ += n;
}

void FrameDump::on_frame(const Frame& frame) {
  if (failed_) throw QuitRequest{};
  if (frame.retrace < next_retrace_) return;
  // With next_retrace_ at 3, frame 5 first repeats the old picture for retraces 3 and 4.
  while (next_retrace_ > 0 && next_retrace_ < frame.retrace) {
    write_picture();
    ++next_retrace_;
  }
  to_picture(frame, picture_);
  write_picture();
  next_retrace_ = frame.retrace + 1;
  pad_sound_to(samples_before_retrace(next_retrace_));
}

Result<> FrameDump::finish() {
  // The virtual card delivers each retrace's sound before its frame, so
  // the sound never runs ahead of the pictures here.
  pad_sound_to(samples_before_retrace(next_retrace_));
  // The close stands first in the test so that it also happens after a failed write.
  const bool closed = std::fclose(video_) == 0 && !failed_;
  const bool sound_closed = std::fclose(sound_) == 0;
  // Null keeps the destructor from closing the files again.
  video_ = nullptr;
  sound_ = nullptr;
  if (!closed || !sound_closed) return Failure{"cannot write the frames to " + prefix_ + ".rgb and .pcm"};
  return {};
}

}  // namespace zed
