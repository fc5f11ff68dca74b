#pragma once
// The song as the card renders it from its module engine: tick after
// tick, every tick stamped with the song position it plays and the
// number of times the song had wrapped by then. Sample numbers count from
// the first sample rendered after start(); whoever knows which sample is
// being heard asks heard_at() what plays there.
#include <array>
#include <cstdint>
#include <span>

#include "sound/module_engine.hpp"

namespace zed {

class StampedSong {
 public:
  static constexpr std::uint64_t no_change = ~std::uint64_t{0};

  struct Heard {
    MusicPosition position = 0;
    std::uint32_t song_ends = 0;
    friend bool operator==(const Heard&, const Heard&) = default;
  };

  explicit StampedSong(ModuleEngine& engine) : engine_(engine) {}

  // The engine's song from its start; false when it has none loaded.
  bool start();
  // Until the next start, render() gives silence. Before the engine lets
  // its module go.
  void stop();
  [[nodiscard]] bool started() const { return started_; }
  // The next frames (stereo pairs), filling `out`.
  void render(std::span<std::int16_t> out);
  [[nodiscard]] std::uint64_t rendered() const { return rendered_; }

  // What plays at `sample` (nothing before the first tick). Samples before
  // the last one passed to forget_before() are no longer known.
  [[nodiscard]] Heard heard_at(std::uint64_t sample) const;
  // The first sample after `sample` at which what plays differs from what
  // plays at `sample`, as far as the song has been rendered; else no_change.
  [[nodiscard]] std::uint64_t next_change(std::uint64_t sample) const;
  // No sample before `sample` will be asked about again.
  void forget_before(std::uint64_t sample);

 private:
  struct Stamp {
    std::uint64_t first_sample;
    Heard heard;
  };
  void next_tick();
  void pop();
  [[nodiscard]] const Stamp& stamp(std::size_t i) const { return ring_[(ring_head_ + i) % ring_size]; }

  ModuleEngine& engine_;
  bool started_ = false;
  std::span<const std::int16_t> tick_;  // the current tick's samples
  std::size_t tick_used_ = 0;           // frames of tick_ already handed out
  std::uint64_t rendered_ = 0;
  // The stamps not yet forgotten; before them, `before_`. Output runs at
  // most a few seconds ahead of the ear, so the ring never fills; if it
  // did, the oldest would go.
  static constexpr std::size_t ring_size = 1024;
  std::array<Stamp, ring_size> ring_{};
  std::size_t ring_head_ = 0;
  std::size_t ring_count_ = 0;
  Heard before_{};
};

}  // namespace zed
