#pragma once
// Writes a run to a video file with its sound, through FFmpeg's libraries.
//
// Every retrace is one video frame of 1600 x 1200 pixels at 25.175 MHz /
// (800 x 449) frames per second, stamped with its retrace number in the
// time base 359200 / 25175000 s. A graphics pixel becomes a sharp 5 x 6
// block (320 x 200 to exactly 4:3). The 640 x 400 text screen becomes
// 2.5 x 3: rows are tripled; across, every two pixels become five, the
// middle one their average, so every glyph column keeps the same width
// (plain nearest-neighbour would make strokes alternately 2 and 3 pixels
// wide).
//
// The sound track covers the run from retrace 0 and holds exactly the
// samples that belong to the retraces recorded (samples_before_retrace):
// what the sound card does not deliver (no card, or before the song) is
// silence, so a silent run still has its audio track and every player
// keeps the file's layout of one video and one audio stream.
//
//  .mp4: H.264 (yuv420p, BT.709, CRF 16) and AAC, index at the front.
//  .mkv: lossless: FFV1 in bgr0 and FLAC.
//
// The file is written under a temporary name in the target's directory
// and renamed over the target only when finish() succeeds; abort() or
// destruction without finish() removes it, so an existing file is never
// replaced by a partial one. A recording ended early is completed by
// finish_partial() under a name of its own beside the target
// (NAME.partial.mp4), which leaves the target as it was.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "core/frame.hpp"
#include "core/result.hpp"
#include "platform/xmp/sound_card.hpp"

namespace zed {

inline constexpr int record_width = 1600;
inline constexpr int record_height = 1200;

struct RecorderOptions {
  // Where a progress line goes (a terminal), or null for none.
  std::FILE* progress = nullptr;
  // Retraces the whole run will take, for the progress line; 0 if unknown.
  std::uint64_t expected_retraces = 0;
};

// Scales a frame into the 1600 x 1200 picture of the recording, as
// 0x00RRGGBB words, row after row, stride words apart (stride >= 1600).
void scale_frame(const Frame& frame, std::span<std::uint32_t> out, std::size_t stride);

class Recorder final : public FrameSink, public AudioSink {
 public:
  // Checks everything a recording needs (the extension, the encoders, a
  // writable directory), creates the temporary file and writes the file's
  // header.
  static Result<std::unique_ptr<Recorder>> open(const std::string& path, const RecorderOptions& options);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Frames come in retrace order; a retrace left out repeats the frame
  // before it, so the video stays one frame per retrace. Audio delivered
  // for retrace k precedes frame k; any shortfall up to the end of
  // retrace k is filled with silence at frame k. After a write error both
  // throw QuitRequest to end the run early; finish() then reports it.
  void on_frame(const Frame& frame) override;
  void on_audio(std::span<const std::int16_t> interleaved_stereo) override;

  // Ends the sound exactly at the end of the last frame's retrace, drains
  // the encoders, completes the file and renames it into place. On a
  // failure the file is removed.
  Result<> finish();
  // As finish(), for a run ended before its end: the file is completed and
  // takes a name that says it is partial, beside the target. Returns that
  // name, or an empty one when not a frame was recorded (then no file is
  // made); on a failure the file is removed.
  Result<std::string> finish_partial();
  // Drops the recording and its temporary file.
  void abort();
  // Ends the progress line on the terminal, so that another message can
  // be printed there; the next progress report starts a line of its own.
  void end_progress_line();

  // For the progress line, when the length is known only after open().
  void set_expected_retraces(std::uint64_t retraces);

  struct State;

 private:
  explicit Recorder(std::unique_ptr<State> state);
  // Ends the sound with the last frame, drains the encoders, writes the
  // file's end; the file keeps its temporary name.
  Result<> complete();
  std::unique_ptr<State> s_;
};

}  // namespace zed
