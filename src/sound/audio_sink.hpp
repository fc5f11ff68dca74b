#pragma once
// The sound of virtual time: which samples belong to which retrace, and
// the sink that receives them (a recording, raw frames).
#include <cstdint>
#include <span>

namespace zed {

// Samples that belong to retraces 0..k-1: k x 48000 x 800 x 449 / 25.175 MHz,
// rounded down, so the fractions carry from one retrace to the next.
constexpr std::uint64_t samples_before_retrace(std::uint64_t k) {
  return k * 48000u * 359200u / 25175000u;
}

// Receives the sound of a run in virtual time: interleaved stereo 16-bit
// samples at 48 kHz, in order, with nothing left out.
//
// The stream starts at retrace 0, not at play: the samples of retrace k
// come at its start, silence while the song is not playing (before play
// and after shut-down). Sample n therefore belongs to the moment
// n / 48000 s after retrace 0, and the recorder needs no offset. The song
// itself begins with the retrace after the one in which play was called.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void on_audio(std::span<const std::int16_t> interleaved_stereo) = 0;
};

}  // namespace zed
