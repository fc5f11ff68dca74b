#include "instruments.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zed::mod {
namespace {

constexpr double pi = 3.14159265358979323846;
// A sample played at C-2 (period 428) runs at 8287 Hz, at C-3 at twice that.
constexpr double rate_c2 = 7093789.2 / (2.0 * 428.0);
constexpr double rate_c3 = 2.0 * rate_c2;

std::vector<std::int8_t> to_bytes(const std::vector<double>& wave, double peak) {
  std::vector<std::int8_t> out;
  out.reserve(wave.size() + 1);
  for (double v : wave) {
    const double s = std::clamp(std::round(v * peak), -127.0, 127.0);
    out.push_back(static_cast<std::int8_t>(s));
  }
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

// Scales so the loudest point is 1.
void normalise(std::vector<double>& w) {
  double m = 0.0;
  for (double v : w) m = std::max(m, std::fabs(v));
  if (m > 0.0) {
    for (double& v : w) v /= m;
  }
}

// One-pole low-pass run over the loop twice, keeping the second pass, so
// the loop's end meets its start without a step.
void smooth_loop(std::vector<double>& w, double k) {
  double y = 0.0;
  std::vector<double> out(w.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < w.size(); ++i) {
      y += k * (w[i] - y);
      out[i] = y;
    }
  }
  w = out;
}

// A deterministic noise source.
class Noise {
 public:
  double next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
  }

 private:
  std::uint32_t state_ = 0x2A5EEDu;
};

// A loop must not carry a DC offset: held notes would push the mix off
// centre and every start and stop would thump.
Sample looped(std::string name, std::vector<double> wave, double peak, std::uint8_t volume) {
  double mean = 0.0;
  for (double v : wave) mean += v;
  mean /= static_cast<double>(wave.size());
  for (double& v : wave) v -= mean;
  normalise(wave);
  Sample s;
  s.name = std::move(name);
  s.data = to_bytes(wave, peak);
  s.volume = volume;
  s.loop_start = 0;
  s.loop_length = static_cast<std::uint32_t>(s.data.size());
  return s;
}

Sample one_shot(std::string name, std::vector<double> wave, double peak, std::uint8_t volume) {
  // The tail ends at zero so a cut-off note does not click.
  Sample s;
  s.name = std::move(name);
  s.data = to_bytes(wave, peak);
  s.data.push_back(0);
  s.data.push_back(0);
  s.volume = volume;
  return s;
}

// Pulse lead: 64 cycles of 32 samples (C-2 sounds as middle C) whose duty
// swings from 20 % to 50 % and back once per loop, softened a little.
Sample lead() {
  constexpr int cycle = 32;
  constexpr int cycles = 64;
  std::vector<double> w(cycle * cycles);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double loop_phase = static_cast<double>(i) / static_cast<double>(w.size());
    const double duty = 0.35 - 0.15 * std::cos(2.0 * pi * loop_phase);
    const double phase = static_cast<double>(i % cycle) / cycle;
    w[i] = phase < duty ? 1.0 : -1.0;
  }
  smooth_loop(w, 0.55);
  normalise(w);
  return looped("lead pulse", w, 100.0, 40);
}

// Saw bass: 64 samples per cycle (C-1 is 65 Hz), low-passed for warmth.
Sample bass() {
  constexpr int cycle = 64;
  std::vector<double> w(cycle * 4);
  for (std::size_t i = 0; i < w.size(); ++i) {
    w[i] = 1.0 - 2.0 * static_cast<double>(i % cycle) / cycle;
  }
  smooth_loop(w, 0.3);
  normalise(w);
  return looped("saw bass", w, 110.0, 46);
}

// Soft pad: two triangles-and-saws a few cents apart (127 and 129 cycles
// over 4,096 samples, so 32 samples a cycle on average); they beat slowly.
Sample pad() {
  constexpr double n = 4096.0;
  std::vector<double> w(4096);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / n;
    double v = 0.0;
    for (double cycles : {127.0, 129.0}) {
      const double p = std::fmod(t * cycles, 1.0);
      const double tri = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
      const double saw = 1.0 - 2.0 * p;
      v += 0.7 * tri + 0.3 * saw;
    }
    w[i] = v;
  }
  smooth_loop(w, 0.35);
  normalise(w);
  return looped("soft pad", w, 90.0, 22);
}

// Kick: a sine falling from about 160 Hz to 45 Hz, played at C-2.
Sample kick() {
  const std::size_t len = static_cast<std::size_t>(0.32 * rate_c2);
  std::vector<double> w(len);
  double phase = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / rate_c2;
    const double f = 45.0 + 115.0 * std::exp(-t / 0.035);
    phase += 2.0 * pi * f / rate_c2;
    const double attack = std::min(1.0, t / 0.002);
    w[i] = std::sin(phase) * std::exp(-t / 0.12) * attack;
  }
  normalise(w);
  return one_shot("kick", w, 120.0, 64);
}

// Snare: band-limited noise over a short 185 Hz body, played at C-3.
Sample snare() {
  const std::size_t len = static_cast<std::size_t>(0.22 * rate_c3);
  std::vector<double> w(len);
  Noise noise;
  double lp = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / rate_c3;
    lp += 0.6 * (noise.next() - lp);
    const double body = std::sin(2.0 * pi * 185.0 * t) * std::exp(-t / 0.04);
    const double attack = std::min(1.0, t / 0.001);
    w[i] = (0.75 * lp * std::exp(-t / 0.065) + 0.6 * body) * attack;
  }
  normalise(w);
  return one_shot("snare", w, 110.0, 44);
}

// Closed hi-hat: high-passed noise that dies within a few tens of ms.
Sample hat() {
  const std::size_t len = static_cast<std::size_t>(0.09 * rate_c3);
  std::vector<double> w(len);
  Noise noise;
  double prev = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / rate_c3;
    const double n = noise.next();
    w[i] = (n - prev) * std::exp(-t / 0.018);
    prev = n;
  }
  normalise(w);
  return one_shot("hi-hat", w, 90.0, 30);
}

}  // namespace

Sample synthesise(std::string_view name) {
  if (name == "lead") return lead();
  if (name == "bass") return bass();
  if (name == "pad") return pad();
  if (name == "kick") return kick();
  if (name == "snare") return snare();
  if (name == "hat") return hat();
  throw std::runtime_error("unknown instrument " + std::string(name));
}

}  // namespace zed::mod
