// The terminal display's cost per frame: the time to turn a frame into
// terminal output, and the bytes it writes for only the changed cells
// against a redraw of every cell, over 10 s of the program's frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "front_ends/terminal/cell_encoder.h"
#include "front_ends/terminal/colour_codes.h"
#include "program_frames.h"

namespace {

using bench_support::program_frames;

// Args: terminal columns, rows, 1 for 24-bit colour or 0 for 256 colours.
void BM_EncodeFrame(benchmark::State& state) {
  using namespace front_ends::terminal;
  const auto depth = state.range(2) != 0 ? ColourDepth::true_colour : ColourDepth::palette_256;
  const Layout layout =
      layout_for_terminal(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const auto& frames = program_frames();
  CellEncoder encoder(depth);
  encoder.set_layout(layout);
  std::string out;
  out.reserve(1 << 21);
  std::size_t frame = 0;
  double changed_bytes = 0;
  double full_bytes = 0;
  long encoded = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    const auto& f = frames[frame];
    const machine::FrameView view{f.frame_memory.data(), &f.dac};
    out.clear();
    encoder.encode(view, out);
    benchmark::DoNotOptimize(out.data());
    changed_bytes += static_cast<double>(out.size());
    ++encoded;
    if (++frame == frames.size()) {
      frame = 0;
    }
  }
  // The full redraws are counted outside the timed loop.
  for (const auto& f : frames) {
    full_bytes += static_cast<double>(
        full_redraw_bytes(depth, layout, machine::FrameView{f.frame_memory.data(), &f.dac}));
  }
  state.counters["changed_cell_bytes_per_frame"] = changed_bytes / static_cast<double>(encoded);
  state.counters["full_redraw_bytes_per_frame"] = full_bytes / static_cast<double>(frames.size());
  state.counters["cells"] = layout.columns * layout.rows;
}
BENCHMARK(BM_EncodeFrame)
    ->Args({160, 60, 1})
    ->Args({160, 60, 0})
    ->Args({80, 24, 1})
    ->Args({320, 120, 1})
    ->Unit(benchmark::kMicrosecond);

// The bytes a frame takes over a link, where frames are skipped: every
// `stride`th of the program's frames encoded after the one before, in cells
// of 6 x 13 pixels (xterm's default font). Args: picture columns, colour
// depth (0 stock 256 colours, 1 24-bit, 2 the redefined palette), stride.
void BM_LinkFrameBytes(benchmark::State& state) {
  using namespace front_ends::terminal;
  const auto depth = state.range(1) == 1   ? ColourDepth::true_colour
                     : state.range(1) == 2 ? ColourDepth::redefined_palette
                                           : ColourDepth::palette_256;
  const auto columns = static_cast<int>(state.range(0));
  const Layout layout = layout_for_terminal(columns, columns * 6 * 3 / (13 * 4) + 1, 6, 13);
  const auto stride = static_cast<std::size_t>(state.range(2));
  const auto& frames = program_frames();
  double bytes = 0;
  long encoded = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    CellEncoder encoder(depth);
    encoder.set_layout(layout);
    std::string out;
    bytes = 0;
    encoded = 0;
    for (std::size_t frame = 0; frame < frames.size(); frame += stride) {
      const auto& f = frames[frame];
      out.clear();
      encoder.encode(machine::FrameView{f.frame_memory.data(), &f.dac}, out);
      if (frame > 0) {  // the first is a whole redraw
        bytes += static_cast<double>(out.size());
        ++encoded;
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_frame"] = bytes / static_cast<double>(encoded);
  state.counters["bytes_per_cell"] =
      bytes / static_cast<double>(encoded) / (layout.columns * layout.rows);
  state.counters["cells"] = layout.columns * layout.rows;
}
BENCHMARK(BM_LinkFrameBytes)
    ->ArgsProduct({{160, 120, 78, 58, 40, 29, 20}, {2, 1, 0}, {1, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// How far the nearest of the stock 256 colours, what cells get where only
// those reach the screen (tmux without RGB for its terminal), is from each
// pixel's exact colour over 10 s of the program's frames: the mean and the
// largest distance in 8-bit RGB, and the share of pixels shown exactly.
void BM_StockColourError(benchmark::State& state) {
  using namespace front_ends::terminal;
  const auto& frames = program_frames();
  double total = 0;
  double largest = 0;
  double exact = 0;
  double pixels = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    total = largest = exact = pixels = 0;
    for (const auto& f : frames) {
      double distance[machine::dac_entries];
      for (int i = 0; i < machine::dac_entries; ++i) {
        const Rgb want = machine::display_colour(f.dac[static_cast<std::size_t>(i)]);
        const Rgb shown = palette_256_colour(nearest_palette_256(want));
        const int dr = want.red - shown.red;
        const int dg = want.green - shown.green;
        const int db = want.blue - shown.blue;
        distance[i] = std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
      }
      for (const std::uint8_t pixel : f.frame_memory) {
        total += distance[pixel];
        largest = std::max(largest, distance[pixel]);
        exact += distance[pixel] == 0 ? 1 : 0;
        ++pixels;
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["mean_distance"] = total / pixels;
  state.counters["largest_distance"] = largest;
  state.counters["exact_share"] = exact / pixels;
}
BENCHMARK(BM_StockColourError)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
