// Drawing the six pictures at start-up, for the default greeting and for
// the longest texts, and each picture alone. The whole set must stay well
// inside a frame of the launch (20 ms); docs/performance.md keeps the
// figures. Run: build/zedoriay_bench --benchmark_filter=draw
#include <benchmark/benchmark.h>

#include <string>

#include "art/canvas.hpp"
#include "art/greeting_pictures.hpp"

namespace zed {
namespace {

// Every picture at its most work: the widest twelve letters, lines of 24
// and cake lines of 12.
PictureTexts longest_texts() {
  return {"mmmmmmmmmmmm", std::string(24, 'M'), "L'ANNIVERSAIRE DE MAXIME.", {"Bon annivers", "Maximilienne"}};
}

void BM_draw_pictures(benchmark::State& state, PictureTexts texts) {
  for (auto _ : state) benchmark::DoNotOptimize(draw_pictures(texts));
}
BENCHMARK_CAPTURE(BM_draw_pictures, default, default_picture_texts())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw_pictures, longest, longest_texts())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw_pictures, name_maximilienne, PictureTexts{"maximilienne", "A", "B", {"C", "D"}})
    ->Unit(benchmark::kMillisecond);

template <class Draw>
void BM_draw_one(benchmark::State& state, Draw draw) {
  for (auto _ : state) benchmark::DoNotOptimize(art::bmp_bytes(draw()));
}
BENCHMARK_CAPTURE(BM_draw_one, font, [] { return art::draw_font(); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw_one, date, [] { return art::draw_date("LE 28 AOUT C'EST ..."); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw_one, name, [] { return art::draw_name("vima"); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw_one, backdrop, [] { return art::draw_backdrop(); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_draw_one, cake, [] { return art::draw_cake("HAPPY", "Zedoriay"); })->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zed
