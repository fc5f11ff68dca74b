#pragma once
// The song as libxmp renders it: 48 kHz interleaved stereo 16-bit, one
// tick at a time, every tick stamped with the song position it plays and
// the number of times the song had wrapped by then. Sample numbers count
// from the first sample rendered after start(); whoever outputs the sound
// says which sample is being heard, and heard_at() answers for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/module_player.hpp"

namespace zed {

class XmpSong {
 public:
  static constexpr std::uint64_t no_change = ~std::uint64_t{0};

  XmpSong() = default;
  XmpSong(const XmpSong&) = delete;
  XmpSong& operator=(const XmpSong&) = delete;
  ~XmpSong();

  // Reads the file (a regular file, at most a few MB) and hands it to
  // libxmp. The channel count, or 0 when it cannot be read or played;
  // then failure() says why.
  std::uint16_t load(const char* file_name);
  // "FILE: reason" after a failed load, else empty.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // From the first order, row 0; the song loops for ever.
  bool start();
  [[nodiscard]] bool started() const { return started_; }
  // Whether anyone hears the samples (true at first). A song nobody hears
  // mixes with the cheapest interpolation: its ticks, positions and
  // lengths are the same, only the samples differ.
  void set_heard(bool heard);
  // Renders the next frames (stereo pairs). out may be null: the sound is
  // dropped but the song moves on all the same.
  void render(std::int16_t* out, std::size_t frames);
  [[nodiscard]] std::uint64_t rendered() const { return rendered_; }

  struct Heard {
    MusicPosition position = 0;
    std::uint32_t song_ends = 0;
  };
  // What plays at sample `sample` (0 before the first tick). Samples must be
  // asked for in rising order: older stamps are forgotten.
  Heard heard_at(std::uint64_t sample);
  // The first sample after the one last asked of heard_at at which what
  // plays differs from it, as far as the song has been rendered; none
  // (the largest value) when nothing rendered differs.
  [[nodiscard]] std::uint64_t next_change() const;

  void release();

 private:
  struct Stamp {
    std::uint64_t first_sample;
    Heard heard;
  };
  void apply_mixing();
  void next_tick();
  void push_stamp(const Stamp& s);

  void* ctx_ = nullptr;
  std::string failure_;
  bool loaded_ = false;
  bool started_ = false;
  bool heard_ = true;
  std::vector<std::int16_t> tick_;  // the current tick's samples
  std::size_t tick_used_ = 0;       // frames of tick_ already handed out
  std::uint64_t rendered_ = 0;
  int first_loop_count_ = 0;
  // A ring of the stamps not yet heard. Output runs at most a few ticks
  // ahead of the ear, so it never fills; if it did, the oldest go.
  static constexpr std::size_t ring_size = 1024;
  std::array<Stamp, ring_size> ring_{};
  std::size_t ring_head_ = 0;
  std::size_t ring_count_ = 0;
  Heard last_heard_{};
};

}  // namespace zed
