#pragma once
// The FFmpeg side of a recording: one video and one audio stream encoded
// and written to a file as pictures of 1600 x 1200 and 16-bit stereo sound
// at 48 kHz come in.
//
//  .mp4: H.264 High (yuv420p, BT.709, CRF 15) and AAC, index at the front.
//  .mkv: lossless: FFV1 in bgr0 with 16 checksummed slices, and FLAC.
//
// Every setting is handed to the component that reads it (muxer, codec,
// the codec's own options) by name, and a setting
// that no component takes is an error when the encoder is opened, never a
// silent default. The pictures are drawn into the encoder's own picture:
// bgr0 for FFV1, yuv420p for H.264.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/media/canvas_scaler.hpp"

namespace zed {

// A setting of one component, by the name FFmpeg's options give it.
struct MediaSetting {
  const char* name;
  const char* value;
};

// Everything a file's format is made of.
struct MediaFormat {
  const char* name;  // "mp4", "mkv"
  const char* muxer;
  const char* video_encoder;
  const char* audio_encoder;
  int pixel_format;   // AVPixelFormat the video encoder takes
  int sample_format;  // AVSampleFormat the audio encoder takes
  std::vector<MediaSetting> muxer_settings;
  std::vector<MediaSetting> video_settings;  // the codec context's and the encoder's own
  std::vector<MediaSetting> audio_settings;
  // A picture that repeats the one before is not coded again: the one
  // before lasts longer (the container keeps each picture's duration).
  bool repeats_as_durations = false;
};

// The format for a file name ending in .mp4 or .mkv (any case); null else.
const MediaFormat* media_format_for(const std::string& path);

// The encoder lives in a module of its own (zedoriay-ffmpeg.so), loaded
// only when a recording opens: FFmpeg's libraries and the hundred and
// more that they load in turn took some 40 ms of every start of the
// program, three times the whole of a headless run's own work.
class MediaEncoder {
 public:
  // Opens the encoders with every setting of format and writes the file's
  // header to file_name; failures name the file as display_name.
  static Result<std::unique_ptr<MediaEncoder>> open(const MediaFormat& format, const std::string& file_name,
                                                    const std::string& display_name);
  virtual ~MediaEncoder() = default;
  MediaEncoder(const MediaEncoder&) = delete;
  MediaEncoder& operator=(const MediaEncoder&) = delete;

  // The picture to draw the next frame into, in the encoder's own form. A
  // drawing covers all of it; what it holds before is not kept.
  virtual Result<Canvas> canvas() = 0;

  // Encodes the picture of retrace k: the one drawn into the canvas when
  // changed says it was drawn since, else the last one again.
  virtual Result<> encode_picture(std::uint64_t retrace, bool changed) = 0;
  // Takes interleaved stereo samples; they are encoded in whole frames of
  // the audio codec as they fill.
  virtual Result<> encode_sound(std::span<const std::int16_t> interleaved_stereo) = 0;
  // Encodes what is left of the sound, drains both encoders and completes
  // the file. After any failure every call fails with the first one.
  virtual Result<> finish() = 0;

 protected:
  MediaEncoder() = default;
};

}  // namespace zed
