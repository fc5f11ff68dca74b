/*
 * Renders sound in step with a virtual clock: on_retrace pulls each retrace's samples from the
 * source, or makes silence, and passes them to the sink. The timing methods map between samples
 * and clock moments using the same per-retrace sample counts. Samples are counted from retrace 0,
 * and opened_at_ converts them to the open stream's own count.
 */
#include "platform/headless/virtual_output.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace zed {
namespace {

// The retrace whose samples hold the run's sample `sample`.
std::uint64_t retrace_of_sample(std::uint64_t sample) {
  // An estimate from the ratio of the two rates, which the loops below correct for rounding:
  // sample 48000 gives 70.08, so 70.
  std::uint64_t r = sample * 25'175'000u / (std::uint64_t{48'000} * 359'200u);
  while (samples_before_retrace(r + 1) <= sample) ++r;
  while (r > 0 && samples_before_retrace(r) > sample) --r;
  return r;
}

}  // namespace

void VirtualOutput::set_sink(AudioSink* sink) {
  sink_ = sink;
  if (source_ != nullptr) source_->set_heard(sink != nullptr);
}

bool VirtualOutput::open(AudioSource& source) {
  source_ = &source;
  source.set_heard(sink_ != nullptr);
  // The stream's first sample falls at the start of the next retrace to be rendered.
  opened_at_ = samples_before_retrace(next_retrace_);
  return true;
}

void VirtualOutput::on_retrace(std::uint64_t k) {
  // Retraces never come twice; one that was skipped still gets its sound.
  while (next_retrace_ <= k) {
    const std::uint64_t r = next_retrace_++;
    auto frames = static_cast<std::size_t>(samples_before_retrace(r + 1) - samples_before_retrace(r));
    while (frames > 0) {
      // The buffer holds 1024 stereo frames, so a retrace of about 685 takes one pass.
      const std::size_t n = std::min(frames, buffer_.size() / 2u);
      const std::span<std::int16_t> chunk(buffer_.data(), n * 2u);
      if (source_ != nullptr) {
        source_->pull(chunk);
      } else {
        std::fill(chunk.begin(), chunk.end(), std::int16_t{0});
      }
      if (sink_ != nullptr) sink_->on_audio(chunk);
      frames -= n;
    }
  }
}

double VirtualOutput::ms_when_run_sample_heard(std::uint64_t sample) const {
  const std::uint64_t r = retrace_of_sample(sample);
  // The first sample of a retrace takes the retrace's own start time, so it is not heard before
  // the retrace begins.
  if (sample == samples_before_retrace(r)) return RetraceClock::start_ms(r);
  return static_cast<double>(sample) * 1000.0 / sample_rate;
}

double VirtualOutput::ms_when_heard(std::uint64_t sample) const {
  return ms_when_run_sample_heard(opened_at_ + sample);
}

// The last sample rendered whose moment has come.
double VirtualOutput::heard_now() const {
  if (source_ == nullptr || next_retrace_ == 0) return -1.0;
  // When the clock is ahead of the rendering, the search starts at the last retrace rendered.
  const std::uint64_t first = samples_before_retrace(std::min(clock_.retrace(), next_retrace_ - 1));
  const std::uint64_t last = samples_before_retrace(next_retrace_) - 1;
  const double now = clock_.ms();
  auto s = static_cast<std::uint64_t>(std::max(0.0, std::floor(now * sample_rate / 1000.0)));
  s = std::clamp(s, first, last);
  while (s < last && ms_when_run_sample_heard(s + 1) <= now) ++s;
  while (s > first && ms_when_run_sample_heard(s) > now) --s;
  // Such a sample was rendered before the stream opened and is not part of it.
  if (s < opened_at_) return -1.0;
  return static_cast<double>(s - opened_at_);
}

}  // namespace zed
