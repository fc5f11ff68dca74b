#pragma once
// Writes a run to a video file with its sound.
//
// Every retrace is one video frame of 1600 x 1200 pixels at 25.175 MHz /
// (800 x 449) frames per second, stamped with its retrace number in the
// time base 359200 / 25175000 s; the pictures are drawn by CanvasScaler,
// encoded by MediaEncoder (the formats and their settings are there) and
// written to an OutputFile, which takes the target's name only when the
// recording is complete. A recording ended early is completed by
// finish_partial() under a name of its own beside the target
// (NAME.partial.mp4), which leaves the target as it was.
//
// The sound track covers the run from retrace 0 and holds exactly the
// samples that belong to the retraces recorded (samples_before_retrace):
// what the sound card does not deliver (no card, or before the song) is
// silence, so a silent run still has its audio track and every player
// keeps the file's layout of one video and one audio stream.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/media/canvas_scaler.hpp"
#include "core/frame.hpp"
#include "core/result.hpp"
#include "sound/audio_sink.hpp"

namespace zed {

class MediaEncoder;
class OutputFile;

struct RecorderOptions {
  // Where a progress line goes (a terminal), or null for none.
  std::FILE* progress = nullptr;
  // Retraces the whole run will take, for the progress line; 0 if unknown.
  std::uint64_t expected_retraces = 0;
};

class Recorder final : public FrameSink, public AudioSink {
 public:
  // Checks everything a recording needs (the extension, the encoders and
  // their settings, a writable directory), creates the temporary file and
  // writes the file's header. A failure leaves nothing behind.
  static Result<std::unique_ptr<Recorder>> open(const std::string& path, const RecorderOptions& options);
  // Without finish(), the recording is dropped as by abort().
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

 private:
  Recorder(std::unique_ptr<OutputFile> file, std::unique_ptr<MediaEncoder> encoder, const RecorderOptions& options);
  void release_sound_to(std::uint64_t samples);
  void encode_picture(std::uint64_t retrace, bool changed);
  // Keeps the first failure and ends the run.
  void stop_on(const Result<>& step);
  void show_progress(bool final_line);
  // Drains the encoders and writes the file's end; false (error_ set) on
  // a failure, or when there is nothing to complete.
  bool complete();
  void close();

  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<MediaEncoder> encoder_;
  CanvasScaler scaler_;
  RecorderOptions options_;
  std::uint64_t next_retrace_ = 0;  // frames written so far
  // Sound that came before its frame: the encoder gets it with the frame,
  // so a run that ends between the two has no sound beyond its picture.
  std::vector<std::int16_t> held_;
  std::uint64_t samples_received_ = 0;
  std::uint64_t samples_released_ = 0;
  std::string error_;  // the first failure
  bool done_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_progress_{};
};

}  // namespace zed
