#pragma once
// The sound output of headless runs and recordings: the card's stream is
// rendered in step with the virtual retrace clock, the samples of each
// retrace at its start (samples_before_retrace, fractions carried), and
// handed to the sink, if any, from retrace 0 on, silence while the card is
// shut. Sample n of the run is heard n / 48000 s after retrace 0, but
// never before the retrace whose samples hold it has begun: what is heard
// at a moment of the clock follows from the clock alone.
#include <array>
#include <cstdint>

#include "core/retrace_clock.hpp"
#include "sound/audio_output.hpp"
#include "sound/audio_sink.hpp"

namespace zed {

class VirtualOutput final : public AudioOutput {
 public:
  explicit VirtualOutput(const RetraceClock& clock) : clock_(clock) {}

  // The sink is not owned; null for none. Without one nobody hears the
  // sound, which may then be mixed more cheaply.
  void set_sink(AudioSink* sink);

  bool open(AudioSource& source) override;
  void close() override { source_ = nullptr; }
  // Renders the samples of every retrace up to this one not rendered yet.
  void on_retrace(std::uint64_t retrace) override;
  [[nodiscard]] double heard_now() const override;
  [[nodiscard]] double ms_when_heard(std::uint64_t sample) const override;

 private:
  // The same in samples of the run, counted from retrace 0.
  [[nodiscard]] double ms_when_run_sample_heard(std::uint64_t sample) const;

  const RetraceClock& clock_;
  AudioSink* sink_ = nullptr;
  AudioSource* source_ = nullptr;
  std::uint64_t next_retrace_ = 0;  // the first retrace not rendered yet
  std::uint64_t opened_at_ = 0;     // the run's sample that is the stream's first
  std::array<std::int16_t, 2048> buffer_{};
};

}  // namespace zed
