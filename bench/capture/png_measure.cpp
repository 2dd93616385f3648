// Measures the indexed PNG's row filters and zlib settings over the
// program's own frames: for every STEP-th frame of the 17,120-frame cycle,
// each setting's mean PNG file size, mean APNG frame size (its fcTL and
// fdAT chunks) and the mean time on this thread to filter and deflate a
// frame. Also how much of each frame differs from the one before, which
// bounds what an animation's frame differences could save.
//
//   kestra1-png-measure [--step N] [--all] [--write-sample DIR]
//
// --all tries every filter, level, strategy and memory level (slow; use
// with a large step), else a short list around the chosen setting.
// --write-sample writes each measured frame as DIR/frame-NNNNN.png in the
// chosen setting, for comparing with other tools (optipng -o7).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "animation/animation.h"
#include "host/host_process.h"
#include "machine/system.h"
#include "picture/indexed_png.h"

namespace {

using picture::PngCompression;
using picture::PngRowFilter;

constexpr long cycle_frames = 17120;
// Around each frame's pixel data in an APNG: fcTL (26 bytes) and the fdAT's
// sequence number, each chunk with its 12 bytes of length, type and CRC.
constexpr double apng_frame_overhead = 12 + 26 + 12 + 4;

const char* filter_name(PngRowFilter filter) {
  switch (filter) {
    case PngRowFilter::none:
      return "none";
    case PngRowFilter::sub:
      return "sub";
    case PngRowFilter::up:
      return "up";
    case PngRowFilter::average:
      return "average";
    case PngRowFilter::paeth:
      return "paeth";
    case PngRowFilter::adaptive:
      return "adaptive";
  }
  return "?";
}

const char* strategy_name(int strategy) {
  switch (strategy) {
    case Z_DEFAULT_STRATEGY:
      return "default";
    case Z_FILTERED:
      return "filtered";
    case Z_RLE:
      return "rle";
    default:
      return "?";
  }
}

struct Tally {
  PngCompression compression;
  double png_bytes = 0;
  double apng_bytes = 0;
  double seconds = 0;
  long frames = 0;
};

class Measurer final : public machine::FrontEnd {
 public:
  Measurer(long step, std::vector<Tally> tallies, std::string sample_folder)
      : step_(step), tallies_(std::move(tallies)), sample_folder_(std::move(sample_folder)) {}

  bool open_display() override { return true; }
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    ++frame_;
    if (frame_ > 1) {
      long changed = 0;
      int top = machine::frame_height;
      int bottom = -1;
      int left = machine::frame_width;
      int right = -1;
      for (int y = 0; y < machine::frame_height; ++y) {
        for (int x = 0; x < machine::frame_width; ++x) {
          const int i = y * machine::frame_width + x;
          if (view.frame_memory[i] != previous_[static_cast<std::size_t>(i)]) {
            ++changed;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
          }
        }
      }
      changed_pixels_ += static_cast<double>(changed);
      if (bottom >= 0) {
        changed_box_pixels_ += static_cast<double>((bottom - top + 1) * (right - left + 1));
      }
      identical_frames_ += changed == 0 ? 1 : 0;
    }
    previous_.assign(view.frame_memory, view.frame_memory + machine::frame_bytes);
    if ((frame_ - 1) % step_ == 0) {
      measure(view);
    }
    keyboard.deliver(frame_ >= cycle_frames ? 0x01 : 0x00);  // Esc after the cycle
    return true;
  }
  void close_display() override {}

  void report() const {
    std::printf("frames measured: %ld of %ld (every %ld)\n", tallies_.front().frames, frame_,
                step_);
    const double pixels_compared = static_cast<double>(frame_ - 1) * machine::frame_bytes;
    std::printf(
        "from the frame before: %.1f%% of the pixels changed, in a box of %.1f%% of the frame, "
        "on average; identical frames: %ld\n",
        100.0 * changed_pixels_ / pixels_compared, 100.0 * changed_box_pixels_ / pixels_compared,
        identical_frames_);
    std::printf("%-9s %5s %-9s %6s %12s %12s %10s\n", "filter", "level", "strategy", "memory",
                "png_bytes", "apng_bytes", "ms_a_frame");
    std::vector<Tally> sorted = tallies_;
    std::sort(sorted.begin(), sorted.end(),
              [](const Tally& a, const Tally& b) { return a.png_bytes < b.png_bytes; });
    for (const Tally& t : sorted) {
      const auto n = static_cast<double>(t.frames);
      std::printf("%-9s %5d %-9s %6d %12.1f %12.1f %10.3f\n", filter_name(t.compression.filter),
                  t.compression.level, strategy_name(t.compression.strategy),
                  t.compression.memory_level, t.png_bytes / n, t.apng_bytes / n,
                  1000.0 * t.seconds / n);
    }
  }

 private:
  void measure(const machine::FrameView& view) {
    std::vector<std::uint8_t> deflated;
    for (Tally& t : tallies_) {
      const auto start = std::chrono::steady_clock::now();
      if (!picture::deflate_indexed_frame(view.frame_memory, t.compression, &deflated)) {
        std::fprintf(stderr, "deflate failed\n");
        std::exit(1);
      }
      t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::vector<std::uint8_t> png;
      picture::append_png_signature_and_header(&png);
      picture::append_png_palette(&png, *view.dac);
      picture::append_png_chunk(&png, "IDAT", deflated);
      picture::append_png_chunk(&png, "IEND", nullptr, 0);
      t.png_bytes += static_cast<double>(png.size());
      t.apng_bytes += static_cast<double>(deflated.size()) + apng_frame_overhead;
      ++t.frames;
    }
    if (!sample_folder_.empty()) {
      std::vector<std::uint8_t> png;
      picture::encode_indexed_png(view, &png);
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%05ld.png", frame_);
      std::ofstream(sample_folder_ + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()),
                 static_cast<std::streamsize>(png.size()));
    }
  }

  long step_;
  std::vector<Tally> tallies_;
  std::string sample_folder_;
  long frame_ = 0;
  std::vector<std::uint8_t> previous_;
  double changed_pixels_ = 0;
  double changed_box_pixels_ = 0;
  long identical_frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  long step = 1;
  bool all = false;
  std::string sample_folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--step" && i + 1 < argc) {
      step = std::max(1L, std::atol(argv[++i]));
    } else if (arg == "--all") {
      all = true;
    } else if (arg == "--write-sample" && i + 1 < argc) {
      sample_folder = argv[++i];
    } else {
      std::fprintf(stderr, "usage: kestra1-png-measure [--step N] [--all] [--write-sample DIR]\n");
      return 2;
    }
  }
  std::vector<Tally> tallies;
  if (all) {
    for (const PngRowFilter filter :
         {PngRowFilter::none, PngRowFilter::sub, PngRowFilter::up, PngRowFilter::average,
          PngRowFilter::paeth, PngRowFilter::adaptive}) {
      for (const int level : {1, 6, 7, 8, 9}) {
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE}) {
          for (const int memory_level : {8, 9}) {
            tallies.push_back(Tally{{filter, level, strategy, memory_level}});
          }
        }
      }
    }
  } else {
    // What libpng wrote before a filter was chosen (none, level 6, its
    // default memory), the neighbours of the chosen setting, and that.
    tallies.push_back(Tally{{PngRowFilter::none, 6, Z_DEFAULT_STRATEGY, 8}});
    tallies.push_back(Tally{{PngRowFilter::up, 6, Z_FILTERED, 8}});
    tallies.push_back(Tally{{PngRowFilter::up, 9, Z_DEFAULT_STRATEGY, 8}});
    tallies.push_back(Tally{{PngRowFilter::adaptive, 9, Z_DEFAULT_STRATEGY, 9}});
    tallies.push_back(Tally{picture::chosen_png_compression});
  }
  Measurer measurer(step, std::move(tallies), sample_folder);
  host::ProcessConsole console;
  machine::start_up(measurer,
                    machine::Program{animation::clear_program_variables, animation::run_animation},
                    console);
  measurer.report();
  return 0;
}
