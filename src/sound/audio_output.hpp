#pragma once
// Where the sound card's sound goes: no output, the virtual one of
// headless runs and recordings, a PulseAudio stream, SDL's audio, a web
// page. An output pulls the card's stream (silence, then the song;
// interleaved stereo, 16 bits, 48 kHz) at its own pace from open() on,
// and says which sample of that stream is being heard and when a later
// one will be. Stream samples count from the first one pulled after open.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace zed {

inline constexpr int sample_rate = 48000;

// What an output pulls from: the card.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // The next samples of the stream, as many stereo frames as fit. Called
  // on whatever thread the output plays from, with the output's lock held.
  virtual void pull(std::span<std::int16_t> interleaved_stereo) = 0;
  // Whether anyone hears what is pulled (true until said otherwise): a
  // stream nobody hears may be mixed more cheaply, never otherwise timed.
  virtual void set_heard(bool heard) = 0;
};

class AudioOutput {
 public:
  static constexpr double never = std::numeric_limits<double>::infinity();

  virtual ~AudioOutput() = default;
  // Opens the output; it may pull at once. False when there is none here.
  virtual bool open(AudioSource& source) = 0;
  // Stops pulling (waiting for a pull under way) and closes. Idempotent.
  virtual void close() = 0;
  // At the start of every retrace, on the intro's thread, open or not:
  // whatever upkeep the output does at the retrace's pace.
  virtual void on_retrace(std::uint64_t retrace) = 0;
  // The stream sample being heard now, with its fraction; negative while
  // nothing has been heard. Not past the last sample pulled. With the
  // lock held; changes nothing.
  [[nodiscard]] virtual double heard_now() const = 0;
  // The moment, in ms on the run's clock, at which stream sample `sample`
  // will be heard; never while that cannot be told. With the lock held;
  // changes nothing.
  [[nodiscard]] virtual double ms_when_heard(std::uint64_t sample) const = 0;
  // Guards what pull() reaches against the output's own thread. Recursive.
  virtual void lock() const {}
  virtual void unlock() const {}
};

// No output (--no-sound): nothing opens, so the card is not found.
class NoOutput final : public AudioOutput {
 public:
  bool open(AudioSource&) override { return false; }
  void close() override {}
  void on_retrace(std::uint64_t) override {}
  [[nodiscard]] double heard_now() const override { return -1.0; }
  [[nodiscard]] double ms_when_heard(std::uint64_t) const override { return never; }
};

}  // namespace zed
