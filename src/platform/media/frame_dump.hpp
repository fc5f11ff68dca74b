#pragma once
// Writes a run's frames and sound as raw files, for encoding the same
// show with other tools (the recording benchmark compares the recorder
// with FFmpeg's command line on them).
//
//  PREFIX.rgb: one 640 x 400 rgb24 picture per retrace, graphics frames
//              doubled in both directions, the text screen as it is;
//  PREFIX.pcm: interleaved stereo s16le at 48 kHz from retrace 0, the
//              sound exactly as a recording holds it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "core/result.hpp"
#include "sound/audio_sink.hpp"

namespace zed {

class FrameDump final : public FrameSink, public AudioSink {
 public:
  // Creates both files.
  static Result<std::unique_ptr<FrameDump>> open(const std::string& prefix);
  ~FrameDump() override;
  FrameDump(const FrameDump&) = delete;
  FrameDump& operator=(const FrameDump&) = delete;

  // As the recorder's: frames in retrace order, a missing retrace repeats
  // the frame before it; audio of retrace k precedes frame k.
  void on_frame(const Frame& frame) override;
  void on_audio(std::span<const std::int16_t> interleaved_stereo) override;
  // Ends the sound with the last frame and closes both files.
  Result<> finish();

 private:
  FrameDump() = default;
  void write_picture();
  void pad_sound_to(std::uint64_t samples);
  std::string prefix_;
  std::FILE* video_ = nullptr;
  std::FILE* sound_ = nullptr;
  std::vector<std::uint8_t> picture_;
  std::uint64_t next_retrace_ = 0;
  std::uint64_t samples_written_ = 0;
  bool failed_ = false;
};

}  // namespace zed
