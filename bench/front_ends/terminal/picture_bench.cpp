// The picture modes' cost per frame over 10 s of the program's frames: the
// time to encode a frame and the bytes it takes, at one window size, and
// the indexed PNG's size and time for some zlib levels and row filters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front_ends/terminal/kitty_graphics.h"
#include "front_ends/terminal/terminal_picture.h"
#include "picture/indexed_png.h"
#include "program_frames.h"

namespace {

using bench_support::program_frames;

// Args: zlib level, PNG row filter (0 none to 5 adaptive); zlib's default
// strategy and memory. bench/capture/png_measure tries more, over the whole
// cycle.
void BM_IndexedPng(benchmark::State& state) {
  const auto& frames = program_frames();
  std::vector<std::uint8_t> png;
  const picture::PngCompression compression{static_cast<picture::PngRowFilter>(state.range(1)),
                                            static_cast<int>(state.range(0)), 0, 8};
  std::size_t frame = 0;
  double bytes = 0;
  long encoded = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    const auto& f = frames[frame];
    picture::encode_indexed_png(machine::FrameView{f.frame_memory.data(), &f.dac}, &png,
                                compression);
    bytes += static_cast<double>(png.size());
    ++encoded;
    frame = (frame + 1) % frames.size();
  }
  state.counters["png_bytes_per_frame"] = bytes / static_cast<double>(encoded);
}
BENCHMARK(BM_IndexedPng)->ArgsProduct({{1, 6, 7, 9}, {0, 2, 5}})->Unit(benchmark::kMicrosecond);

// Args: picture mode, in a 160 x 60 terminal of 8 x 16 cells (1280 x 960).
void BM_PictureMode(benchmark::State& state) {
  using namespace front_ends::terminal;
  const auto mode = static_cast<PictureMode>(state.range(0));
  TerminalReport report;
  report.private_colour_registers = 1;
  TerminalPicture picture(mode, report);
  picture.set_terminal_size(160, 60, CellSize{8, 16});
  const auto& frames = program_frames();
  std::string out;
  out.reserve(1 << 21);
  std::size_t frame = 0;
  double bytes = 0;
  long encoded = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    const auto& f = frames[frame];
    out.clear();
    if (mode == PictureMode::kitty_shared_memory) {
      // Stands in for the terminal, which removes each object it reads.
      picture.remove_leftovers();
    }
    picture.encode(machine::FrameView{f.frame_memory.data(), &f.dac}, out);
    benchmark::DoNotOptimize(out.data());
    bytes += static_cast<double>(out.size());
    ++encoded;
    frame = (frame + 1) % frames.size();
  }
  picture.remove_leftovers();
  state.SetLabel(picture_mode_name(mode));
  state.counters["bytes_per_frame"] = bytes / static_cast<double>(encoded);
}
BENCHMARK(BM_PictureMode)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// Args: detail level (0 the full picture), sixel with shared registers in
// a 100 x 40 terminal of 6 x 13 cells, as the link measurements' xterm: the
// bytes a frame at each size the picture takes on a slow link.
void BM_SixelDetail(benchmark::State& state) {
  using namespace front_ends::terminal;
  TerminalReport report;
  report.private_colour_registers = 1;
  TerminalPicture picture(PictureMode::sixel, report);
  picture.set_terminal_size(100, 40, CellSize{6, 13});
  picture.set_detail_level(static_cast<int>(state.range(0)));
  const auto& frames = program_frames();
  std::string out;
  out.reserve(1 << 21);
  std::size_t frame = 0;
  double bytes = 0;
  long encoded = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    const auto& f = frames[frame];
    out.clear();
    picture.encode(machine::FrameView{f.frame_memory.data(), &f.dac}, out);
    benchmark::DoNotOptimize(out.data());
    bytes += static_cast<double>(out.size());
    ++encoded;
    frame = (frame + 1) % frames.size();
  }
  state.SetLabel(std::to_string(picture.picture_width()) + "x" +
                 std::to_string(picture.picture_height()));
  state.counters["bytes_per_frame"] = bytes / static_cast<double>(encoded);
}
BENCHMARK(BM_SixelDetail)
    ->DenseRange(0, front_ends::terminal::detail_levels - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
