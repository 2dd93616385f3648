// One frame scaled into a window's framebuffer, at the sizes a window takes
// on common desktops: the processor's part of every frame shown there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "picture/frame_scaler.h"

namespace {

void BM_ScaleFrame(benchmark::State& state) {
  const picture::PixelSize size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  std::vector<std::uint8_t> frame(machine::frame_bytes);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  }
  machine::Dac dac{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    const auto level = static_cast<std::uint8_t>(i & 63);
    dac[static_cast<std::size_t>(i)] = machine::ColourEntry{level, level, level};
  }
  picture::FrameScaler scaler;
  scaler.set_size(size, state.range(2) != 0 ? picture::Scaling::sharp : picture::Scaling::nearest);
  const int pitch = size.width * 4;
  std::vector<std::uint8_t> target(static_cast<std::size_t>(pitch) *
                                   static_cast<std::size_t>(size.height));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    scaler.expand_palette(dac, picture::PixelLayout{});
    scaler.draw(frame.data(), target.data(), pitch);
    benchmark::DoNotOptimize(target.data());
  }
  state.counters["pixels_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * size.width * size.height,
                         benchmark::Counter::kIsRate);
}
// The default window on 1280 x 1024 and 1920 x 1080, and fullscreen on
// each; nearest-pixel (0) and sharp (1).
BENCHMARK(BM_ScaleFrame)
    ->ArgsProduct({{960}, {720}, {0, 1}})
    ->ArgsProduct({{1280}, {960}, {0, 1}})
    ->ArgsProduct({{1440}, {1080}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
