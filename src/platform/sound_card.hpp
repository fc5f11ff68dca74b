#pragma once
// What stands in for the sound card: a module player over libxmp whose
// output is either an SDL audio device (a run in a window) or a virtual
// card rendered in step with the virtual retrace clock (headless runs and
// recordings), or no card at all (--no-sound).
#include <cstdint>
#include <memory>
#include <span>

#include "intro/module_player.hpp"
#include "platform/services.hpp"

namespace zed {

inline constexpr int sample_rate = 48000;

// Receives the song as rendered by the virtual card: interleaved stereo
// 16-bit samples at 48 kHz, in order, with nothing left out.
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
};

enum class SoundCardKind { none, virtual_card, sdl_audio };

std::unique_ptr<SoundCard> make_sound_card(SoundCardKind kind, const RetraceClock& clock);

}  // namespace zed
