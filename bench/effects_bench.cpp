// Speed of the effect kernels, each against a plain copy of 64,000 bytes
// (one screen) measured in the same run as the yardstick of memory speed.
// Run: build/zedoriay_bench [--benchmark_repetitions=N]; a summary with
// ns per visited pixel and the ratio to the copy follows the usual table.
// The light and ripple run on the path the scenes take (the fastest this
// processor runs); BM_name/path times each other path as well.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/fade.hpp"
#include "display/pictures.hpp"
#include "effects/candles.hpp"
#include "effects/credits_backdrop.hpp"
#include "effects/kernel_path.hpp"
#include "effects/light.hpp"
#include "effects/ripple.hpp"
#include "effects/vector_kernels.hpp"
#include "platform/headless/virtual_clock.hpp"

namespace zed {
namespace {

// What each kernel visits in one call, for the time per visited pixel.
std::map<std::string, double>& pixels_per_call() {
  static std::map<std::string, double> pixels;
  return pixels;
}

void count_pixels(benchmark::State& state, const char* name, double pixels) {
  pixels_per_call()[name] = pixels;
  state.counters["s_per_px"] =
      benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A display and a store as the scenes find them, lit name included.
struct Scene {
  VirtualClock clock;
  std::unique_ptr<VideoDevice> video = std::make_unique<VideoDevice>(clock);
  std::unique_ptr<PictureStore> store = std::make_unique<PictureStore>();

  Scene() {
    clock.start();
    video->set_display_mode(mode::graphics_13h);
    prepare_name_picture(*video, *store);
    build_gradient_tables(*store);
  }
};

// Pixels that render_light writes with the light at (lx, ly).
double light_visits(int lx, int ly) {
  double n = 0;
  for (int y = 1; y <= 180; ++y) {
    for (int x = y == 1 ? 1 : 0; x <= 318; ++x) {
      if (std::abs(x + 1 - lx) <= light_reach && std::abs(y - ly) <= light_reach) ++n;
    }
  }
  return n;
}

void BM_copy_64000(benchmark::State& state) {
  std::vector<std::uint8_t> from(FrameBuffer::visible, 7), to(FrameBuffer::visible);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), FrameBuffer::visible);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FrameBuffer::visible);
  count_pixels(state, "BM_copy_64000", FrameBuffer::visible);
}

// A full frame in the middle of the path, where the pool lies wholly on
// the screen and crosses the logo.
void BM_render_light(benchmark::State& state, KernelPath path, const char* name) {
  Scene scene;
  const std::uint8_t k = 100;
  const int lx = scene.store->path_x()[k], ly = scene.store->path_y()[k];
  for (auto _ : state) {
    render_light(*scene.video, *scene.store, static_cast<std::int16_t>(lx), static_cast<std::int16_t>(ly), path);
    benchmark::ClobberMemory();
  }
  count_pixels(state, name, light_visits(lx, ly));
}

// The pass over rows 0..31 on the cake with the flames already standing.
void BM_flame_step(benchmark::State& state) {
  Scene scene;
  show_cake_picture(*scene.video, *scene.store);
  FrameBuffer& fb = scene.video->frame_buffer();
  const FlameSeeds seeds = flame_seed();
  for (int frame = 0; frame < 40; ++frame) {
    seed_flame(fb, left_tip, seeds);
    seed_flame(fb, right_tip, seeds);
    flame_step(fb, 0, flame_rows);
  }
  for (auto _ : state) {
    flame_step(fb, 0, flame_rows);
    benchmark::ClobberMemory();
  }
  count_pixels(state, "BM_flame_step", 320.0 * flame_rows);
}

// The scene's water after its first 200 steps, each with its four
// crosses, over the lit name.
struct Water {
  Scene scene;
  RippleFields fields;
  std::uint8_t path_index = 0;

  Water() {
    clear_screen(*scene.video);
    render_light(*scene.video, *scene.store, 160, 100);
    std::memcpy(scene.store->slot(Slot::name).data(), scene.video->frame_buffer().data(), FrameBuffer::visible);
    for (int step = 0; step < 200; ++step) {
      ripple_step(*scene.video, *scene.store, fields);
      ripple_disturb(*scene.store, path_index);
    }
  }
};

// Steps on fields that have been rippling for a while, stamps included.
void BM_ripple_step(benchmark::State& state, KernelPath path, const char* name) {
  Water water;
  for (auto _ : state) {
    ripple_step(*water.scene.video, *water.scene.store, water.fields, path);
    benchmark::ClobberMemory();
  }
  count_pixels(state, name, 63680);
}

// The scene's water as the scene runs it: four crosses stamped after
// every step (their 32 byte writes are timed with it), so that rings keep
// spreading from the path and still water keeps changing into moving.
void BM_ripple_step_stamped(benchmark::State& state, KernelPath path, const char* name) {
  Water water;
  for (auto _ : state) {
    ripple_step(*water.scene.video, *water.scene.store, water.fields, path);
    ripple_disturb(*water.scene.store, water.path_index);
    benchmark::ClobberMemory();
  }
  count_pixels(state, name, 63680);
}

// The worst case for the refraction: heights of random bytes everywhere,
// so that no run of pixels shares one shift.
struct BusyWater {
  Scene scene;
  std::vector<std::uint8_t> busy;  // the whole store as the step finds it

  BusyWater() {
    std::uint32_t seed = 12345;
    for (const Slot s : {Slot::date, Slot::zedoriay, Slot::name}) {
      for (auto& b : scene.store->slot(s)) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 24);
      }
    }
    busy.assign(scene.store->block().begin(), scene.store->block().end());
  }
};

void BM_ripple_step_busy(benchmark::State& state, KernelPath path, const char* name) {
  BusyWater water;
  Scene& scene = water.scene;
  // Every step starts again from the random fields (untimed), since the
  // wave soon calms them.
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(water.busy.begin(), water.busy.end(), scene.store->block().begin());
    RippleFields fields;
    state.ResumeTiming();
    ripple_step(*scene.video, *scene.store, fields, path);
    benchmark::ClobberMemory();
  }
  count_pixels(state, name, 63680);
}

#if defined(__x86_64__) || defined(__i386__)
// What the busy step must read, on the same busy water, read as the
// step of the path reads it (vector_kernels.hpp: ripple_reads_avx2, _avx512)
// and summed: every block's four neighbours in cur and its heights in
// prev, and each pixel's source byte, at its place from the fields' first
// step. The places of the first 16 blocks serve every 16 blocks, from the
// first level cache, as the step has them in registers. Rows 1..198; the
// step does row 0 as well (0.5% of its pixels).
void BM_ripple_step_busy_reads(benchmark::State& state, KernelPath path, const char* name) {
  BusyWater water;
  PictureStore& store = *water.scene.store;
  const std::uint8_t* cur = store.slot(Slot::date).data();
  const std::uint8_t* prev = store.slot(Slot::zedoriay).data();
  const std::uint8_t* src = store.slot(Slot::name).data();
  const std::size_t lanes = path == KernelPath::avx512 ? 64 : 32;
  constexpr std::size_t strip = 16;
  std::vector<std::uint16_t> places;
  for (std::size_t i = 320; places.size() < strip * lanes; ++i) {
    const int h = (cur[i - 320] + cur[i + 320] + cur[i - 1] + cur[i + 1]) >> 1;
    places.push_back(static_cast<std::uint16_t>(std::max(h - prev[i], 0) + static_cast<int>(places.size() % lanes)));
  }
  VectorRippleReads* reads = path == KernelPath::avx512 ? &ripple_reads_avx512 : &ripple_reads_avx2;
  std::uint64_t sum = 0;
  for (auto _ : state) {
    sum += reads(cur, prev, src, places.data(), strip);
    benchmark::DoNotOptimize(sum);
  }
  count_pixels(state, name, 63680 - 320);
}
#endif

void BM_credits_backdrop(benchmark::State& state) {
  auto fb = std::make_unique<FrameBuffer>();
  for (auto _ : state) {
    BackdropPass pass;
    pass.run(*fb);
    benchmark::ClobberMemory();
  }
  count_pixels(state, "BM_credits_backdrop", BackdropPass::steps);
}

// One step of a fade: fade_palette with n = 1 is a single retrace wait
// (on the virtual clock, a counter) and the 768 components computed and
// written through the DAC ports. The "pixels" are the 768 components.
void BM_fade_step(benchmark::State& state) {
  VirtualClock clock;
  clock.start();
  VideoDevice video(clock);
  Palette source{}, target{};
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<std::uint8_t>((i * 37) & 0x3F);
    target[i] = static_cast<std::uint8_t>((i * 11) & 0x3F);
  }
  for (auto _ : state) {
    fade_palette(video, source, target, 1);
    benchmark::ClobberMemory();
  }
  count_pixels(state, "BM_fade_step", 768);
}

// The light and ripple once on the scenes' path under their plain names,
// then once more on every other path this processor runs.
void register_benchmarks() {
  using Kernel = void (*)(benchmark::State&, KernelPath, const char*);
  struct Named {
    const char* name;
    Kernel kernel;
  };
  static constexpr Named kernels[] = {
      {"BM_render_light", BM_render_light},
      {"BM_ripple_step", BM_ripple_step},
      {"BM_ripple_step_stamped", BM_ripple_step_stamped},
      {"BM_ripple_step_busy", BM_ripple_step_busy}};
  static std::vector<std::string> names;  // the benchmarks keep pointers into these
  names.reserve((std::size(kernels) + 1) * runnable_kernel_paths().size());
  benchmark::RegisterBenchmark("BM_copy_64000", BM_copy_64000);
  for (const KernelPath path : runnable_kernel_paths()) {
    for (const Named& k : kernels) {
      names.push_back(path == best_kernel_path() ? k.name : std::string(k.name) + "/" + kernel_path_name(path));
      const char* name = names.back().c_str();
      benchmark::RegisterBenchmark(name,
                                   [kernel = k.kernel, path, name](benchmark::State& state) { kernel(state, path, name); });
    }
  }
#if defined(__x86_64__) || defined(__i386__)
  // The busy step's reads beside it, on the paths that read it by vectors.
  for (const KernelPath path : runnable_kernel_paths()) {
    if (path != KernelPath::avx2 && path != KernelPath::avx512) continue;
    const std::string base = "BM_ripple_step_busy_reads";
    names.push_back(path == best_kernel_path() ? base : base + "/" + kernel_path_name(path));
    const char* name = names.back().c_str();
    benchmark::RegisterBenchmark(name, [path, name](benchmark::State& state) { BM_ripple_step_busy_reads(state, path, name); });
  }
#endif
  benchmark::RegisterBenchmark("BM_flame_step", BM_flame_step);
  benchmark::RegisterBenchmark("BM_credits_backdrop", BM_credits_backdrop);
  benchmark::RegisterBenchmark("BM_fade_step", BM_fade_step);
}

// The time per call of every benchmark, kept for the summary against the
// copy: the median of the repetitions when there are several.
class Summary {
 public:
  void add(const std::vector<benchmark::BenchmarkReporter::Run>& runs) {
    using Run = benchmark::BenchmarkReporter::Run;
    for (const Run& run : runs) {
      const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const double cpu_ns = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string& name = run.run_name.function_name;
      if (name.rfind(wake_prefix, 0) == 0) {
        // A run, or the median of the repetitions, which the runs come before.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (median || (run.run_type == Run::RT_Iteration && run.iterations > 0)) wakes_[name] = {cpu_ns, ns};
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_ns_[name] = ns;
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        auto& [total_ns, count] = ns_[name];
        total_ns += ns;
        ++count;
      }
    }
  }

  void print(std::FILE* out) const {
    // A wake's CPU, and the share of a core that waking at the retrace
    // rate takes, CPU over wall time.
    for (const auto& [name, times] : wakes_) {
      std::fprintf(out, "%s: %.1f us of CPU a wake, %.3f%% of a core\n", name.c_str(), times.first / 1e3,
                   100.0 * times.first / times.second);
    }
    std::map<std::string, double> ns = median_ns_;
    for (const auto& [name, sums] : ns_) ns.emplace(name, sums.first / sums.second);
    const auto copy = ns.find("BM_copy_64000");
    if (copy == ns.end()) return;
    std::fprintf(out, "\nkernel path: %s\n%-28s %12s %10s %14s\n", kernel_path_name(best_kernel_path()), "kernel",
                 "ns/call", "ns/pixel", "x copy_64000");
    for (const auto& [name, call_ns] : ns) {
      const double pixels = pixels_per_call()[name];
      std::fprintf(out, "%-28s %12.0f %10.3f %14.2f\n", name.c_str(), call_ns, pixels > 0 ? call_ns / pixels : 0.0,
                   call_ns / copy->second);
    }
    // The busy water's step against its reads alone, on each path.
    for (const auto& [name, call_ns] : ns) {
      const std::string base = "BM_ripple_step_busy";
      if (name.rfind(base, 0) != 0 || name.find("_reads") != std::string::npos) continue;
      const auto reads = ns.find(base + "_reads" + name.substr(base.size()));
      if (reads == ns.end()) continue;
      std::fprintf(out, "%s / its reads alone: %.2f\n", name.c_str(), call_ns / reads->second);
    }
  }

 private:
  std::map<std::string, std::pair<double, int>> ns_;
  std::map<std::string, double> median_ns_;
  // The wakes at the retrace rate are no kernels: their CPU and wall time
  // per wake, apart from the table against the copy.
  static constexpr const char* wake_prefix = "BM_wake_";
  std::map<std::string, std::pair<double, double>> wakes_;
};

// The display reporter that --benchmark_format asks for, which also hands
// every run to the summary.
template <class Reporter>
class Summarizing final : public Reporter {
 public:
  explicit Summarizing(Summary& summary) : summary_(summary) {}
  void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
    Reporter::ReportRuns(runs);
    summary_.add(runs);
  }

 private:
  Summary& summary_;
};

// The value of --benchmark_format (console when not given).
std::string display_format(int argc, char** argv) {
  const std::string flag = "--benchmark_format=";
  std::string format = "console";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(flag, 0) == 0) format = a.substr(flag.size());
  }
  return format;
}

}  // namespace
}  // namespace zed

// Google Benchmark's own flags work as in any of its binaries: the display
// follows --benchmark_format, and --benchmark_out writes its file in
// --benchmark_out_format. The summary against the copy follows the
// console table on standard output; with json or csv it goes to standard
// error, so that standard output holds the document alone.
int main(int argc, char** argv) {
  const std::string format = zed::display_format(argc, argv);
  zed::register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zed::Summary summary;
  std::unique_ptr<benchmark::BenchmarkReporter> display;
  if (format == "json") {
    display = std::make_unique<zed::Summarizing<benchmark::JSONReporter>>(summary);
  } else if (format == "csv") {
    display = std::make_unique<zed::Summarizing<benchmark::CSVReporter>>(summary);
  } else {
    display = std::make_unique<zed::Summarizing<benchmark::ConsoleReporter>>(summary);
  }
  benchmark::RunSpecifiedBenchmarks(display.get());
  summary.print(format == "console" ? stdout : stderr);
  benchmark::Shutdown();
  return 0;
}
