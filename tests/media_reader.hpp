#pragma once
// Reads a media file back with FFmpeg's own demuxers and decoders: its
// streams, frame count, durations, chosen pictures as RGB and the decoded
// sound. Used to check recordings against the frames they came from.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zed {

// A decoded picture as 0x00RRGGBB words.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::string error;  // set when the pixel format is not one we read
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Everything known of a media file after demuxing it completely and
// decoding what was asked for.
struct Media {
  bool opened = false;
  int video_streams = 0;
  int audio_streams = 0;
  std::string video_codec, audio_codec, pixel_format;
  int width = 0, height = 0, sample_rate = 0, channels = 0;
  double frame_rate = 0;
  std::int64_t video_frames = 0;
  double video_end = 0, audio_end = 0;  // seconds from the start
  double video_duration = 0;            // the stream's own length, from its decoding times
  std::int64_t audio_samples = 0;       // decoded, per channel
  std::vector<std::int16_t> sound;      // decoded interleaved, when the sound is 16-bit
  std::map<std::int64_t, DecodedPicture> pictures;  // by decoded frame number
};

// How a file's video stream was coded, as the stream itself says.
struct CoderSettings {
  bool opened = false;
  std::string codec;  // "ffv1", "h264"
  int profile = -1;   // FFmpeg's number (H.264 High: 100)
  // FFV1: the global header as the decoder reports it.
  int ffv1_version = -1;
  int ffv1_coder = -1;  // 0 Golomb-Rice, 1 range coder with the default table, 2 with a custom one
  int ffv1_slices = 0;
  int ffv1_slice_crc = -1;
  // H.264 made by x264: the settings it writes into the stream, e.g. "crf" -> "16.0".
  std::map<std::string, std::string> x264;
};

CoderSettings read_coder_settings(const std::string& path);

// A picture as a player shows it: from its time (seconds from the start)
// until the next one's; luma is the mean of its Y plane (8-bit YUV only).
struct ShownPicture {
  double time = 0;
  double luma = 0;
};

// Every picture of the video stream, decoded, in showing order.
std::vector<ShownPicture> read_shown_pictures(const std::string& path);

Media read_media(const std::string& path, const std::set<std::int64_t>& wanted_frames = {}, bool decode_audio = true);

}  // namespace zed
