#pragma once
// What stands in for the sound card: a module player over libxmp whose
// output is either a real one (a run in a window: a PulseAudio stream, or
// an SDL audio device) or a virtual card rendered in step with the virtual
// retrace clock (headless runs and recordings), or no card at all
// (--no-sound).
//
// The song position is always that of the sound being heard, not of what
// was last mixed: every rendered tick is stamped with its order and row.
// The virtual card answers with the position at the first sample of the
// current retrace. The window's card takes the sample leaving the speaker
// from the sound server's timing, or, through SDL, estimates it from the
// device's callbacks; when the output fails or vanishes during the run,
// the song goes on being rendered (and dropped) in step with the clock,
// so the intro still follows it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/module_player.hpp"
#include "core/retrace_clock.hpp"

namespace zed {

inline constexpr int sample_rate = 48000;

// Samples that belong to retraces 0..k-1: k x 48000 x 800 x 449 / 25.175 MHz,
// rounded down, so the fractions carry from one retrace to the next.
constexpr std::uint64_t samples_before_retrace(std::uint64_t k) {
  return k * 48000u * 359200u / 25175000u;
}

// Receives the song as rendered by the virtual card: interleaved stereo
// 16-bit samples at 48 kHz, in order, with nothing left out.
//
// The stream starts at retrace 0, not at play: on_retrace(k) hands over
// the samples of retrace k, silence while the song is not playing (before
// play and after shut-down). Sample n therefore belongs to the moment
// n / 48000 s after retrace 0, and the recorder needs no offset. The song
// itself begins with the retrace after the one in which play was called.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void on_audio(std::span<const std::int16_t> interleaved_stereo) = 0;
};

class SoundCard : public ModulePlayer {
 public:
  // Told at the start of every retrace, before the frame is taken. The
  // virtual card renders the samples that belong to the retrace now
  // beginning (fractions carried); a real card keeps its bookkeeping.
  virtual void on_retrace(std::uint64_t retrace) = 0;
  virtual void set_audio_sink(AudioSink* sink) { (void)sink; }
  // After a load that returned 0: "FILE: reason" for the user; else empty.
  [[nodiscard]] virtual std::string load_failure() const { return {}; }
};

// No card: init finds nothing (--no-sound).
std::unique_ptr<SoundCard> make_no_card();
// The card of headless runs and recordings: always found; the song
// advances only with the retraces and, given the run's clock, with a
// wait's moves within a retrace to the next change heard. Without a clock
// (null: for callers that step the retraces themselves) a song poll
// moves a whole retrace, so a run always passes its clock.
std::unique_ptr<SoundCard> make_virtual_card(const RetraceClock* clock);

}  // namespace zed
