#pragma once
// Everything that happens at the start of a retrace, in every host and in
// this order: the end of the run if it was asked for, the host's input,
// the keys of --key, sound, then the frame, which goes to every sink in
// the order they were added. What differs between hosts (where a stop and
// key events come from) is the host's input; a host that must hand its
// turn back now and then (a headless page) does it as a sink.
#include <cstdint>
#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "app/options.hpp"
#include "core/frame.hpp"
#include "core/retrace_clock.hpp"
#include "display/frame_capture.hpp"
#include "intro/machine.hpp"
#include "sound/sound_card.hpp"

namespace zed {

class RetraceHub final : public RetraceListener {
 public:
  // Called at every retrace before the keys of --key: hands the host's key
  // events to the keyboard, and answers false to end the run.
  using HostInput = std::function<bool(KeyboardController&)>;

  RetraceHub(const Options& options, Machine& machine, SoundCard& card, HostInput input = {})
      : options_(options), machine_(machine), card_(card), input_(std::move(input)) {}

  void on_retrace(std::uint64_t k) override { begin(k, false); }
  // The host's input waits for the retrace that takes it, and memory is
  // as it was: the frame is the last one's, unchanged.
  void on_slept_retrace(std::uint64_t k) override { begin(k, true); }

  // While memory stays as it is, a graphics frame stays the same; a text
  // screen changes with its blinking every 8 retraces. The run's end and
  // the keys of --key come at their retraces.
  [[nodiscard]] std::uint64_t next_due(std::uint64_t k) const override {
    std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
    if (machine_.video.display_mode() == mode::text_03h) due = (k | 7u) + 1u;
    if (options_.quit_at && *options_.quit_at > k) due = std::min(due, *options_.quit_at);
    for (const auto& key : options_.keys) {
      if (key.retrace > k) due = std::min(due, key.retrace);
    }
    return due;
  }

  // The sink is not owned and outlives the hub.
  void add_sink(FrameSink* sink) { sinks_.push_back(sink); }
  // True once the run has reached the retrace --quit-at asked for.
  [[nodiscard]] bool quit_at_reached() const { return quit_at_reached_; }

 private:
  void begin(std::uint64_t k, bool slept) {
    if (options_.quit_at && k >= *options_.quit_at) {
      quit_at_reached_ = true;
      throw QuitRequest{};
    }
    machine_.keyboard.retrace_began();
    if (!slept && input_ && !input_(machine_.keyboard)) throw QuitRequest{};
    for (const auto& key : options_.keys) {
      if (key.retrace == k) machine_.keyboard.key_event(key.scan_code);
    }
    card_.on_retrace(k);
    if (sinks_.empty()) return;
    if (slept && captured_) {
      frame_.retrace = k;
      frame_.pixels_changed = false;
    } else {
      capture_frame(frame_, machine_.video, k);
      captured_ = true;
    }
    for (FrameSink* sink : sinks_) sink->on_frame(frame_);
  }

  const Options& options_;
  Machine& machine_;
  SoundCard& card_;
  HostInput input_;
  std::vector<FrameSink*> sinks_;
  Frame frame_{};
  bool captured_ = false;  // frame_ holds a frame taken from memory
  bool quit_at_reached_ = false;
};

}  // namespace zed
