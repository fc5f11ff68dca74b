#pragma once
// What plays a module for the sound card (libxmp's player on this
// system): loads it, and plays it one tick at a time from the first
// order, looping for ever.
#include <cstdint>
#include <span>
#include <string>

#include "core/module_player.hpp"

namespace zed {

class ModuleEngine {
 public:
  struct Tick {
    std::span<const std::int16_t> samples;  // interleaved stereo at 48 kHz; empty once the song stopped for good
    MusicPosition position = 0;             // the order and row the tick plays
    std::uint32_t song_ends = 0;            // times the song had wrapped by then
  };

  virtual ~ModuleEngine() = default;
  // The channel count, or 0 when the file cannot be read or played; then
  // failure() says why, as "FILE: reason".
  virtual std::uint16_t load(const char* file_name) = 0;
  [[nodiscard]] virtual std::string failure() const = 0;
  // From the first order, row 0; false when nothing is loaded.
  virtual bool start() = 0;
  // The next tick; its samples stay valid until the next call.
  virtual Tick next_tick() = 0;
  // Whether anyone hears the samples (true at first). A song nobody hears
  // mixes with the cheapest interpolation: its ticks, positions and
  // lengths are the same, only the samples differ.
  virtual void set_heard(bool heard) = 0;
  // Gives the module back.
  virtual void release() = 0;
};

}  // namespace zed
