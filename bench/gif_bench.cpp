// GIF output speed: colour reduction and coding of a 1000 x 1000 photo-like
// picture.  `gif_bench --write-ppm FILE` and `gif_bench --write-gif FILE` write
// the picture and our GIF of it, for the comparison script.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/GifColourReduction.h"
#include "formats/GifWriter.h"
#include "platform/Bitmap.h"

namespace {

using namespace dravonel;

// Smooth shading, a flat disc, stripes and some grain.
Bitmap PhotoLike(int w, int h) {
  Bitmap b(w, h, PixelLayout::Bits24);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.row(y);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 28) - 8;
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      double r = 120 + 100 * std::sin(6.0 * fx + 2.0 * fy), g = 60 + 180 * fy * fy, bl = 200 - 150 * fx * fy;
      if ((x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < (h / 4) * (h / 4)) {
        r = 230;
        g = 200;
        bl = 40;
      }
      if (y > h * 3 / 4 && x > w / 2) r = g = bl = 30 + (x % 16 < 8 ? 0 : 150);
      auto c = [&](double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v) + grain, 0, 255)); };
      row[3 * x] = c(bl);
      row[3 * x + 1] = c(g);
      row[3 * x + 2] = c(r);
    }
  }
  return b;
}

const Bitmap& Picture() {
  static const Bitmap pic = PhotoLike(1000, 1000);
  return pic;
}

void BM_ReduceOptimizedFloydSteinberg(benchmark::State& state) {
  const Bitmap& pic = Picture();
  for (auto _ : state) {
    PaletteImage out = ReduceToPaletteCopy(pic, GifPaletteMode::OptimizedWindows256, GifDitherMode::FloydSteinberg);
    benchmark::DoNotOptimize(out.indices.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ReduceOptimizedFloydSteinberg)->Unit(benchmark::kMillisecond);

void BM_EncodeOptimizedFloydSteinbergLzw(benchmark::State& state) {
  const Bitmap& pic = Picture();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> gif =
        EncodeGif(pic, GifPaletteMode::OptimizedWindows256, GifDitherMode::FloydSteinberg, GifCompression::Lzw);
    bytes = gif.size();
    benchmark::DoNotOptimize(gif.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_EncodeOptimizedFloydSteinbergLzw)->Unit(benchmark::kMillisecond);

void BM_EncodeDither(benchmark::State& state) {
  const Bitmap& pic = Picture();
  const auto dither = static_cast<GifDitherMode>(state.range(0));
  for (auto _ : state) {
    std::vector<uint8_t> gif = EncodeGif(pic, GifPaletteMode::Netscape, dither, GifCompression::Lzw);
    benchmark::DoNotOptimize(gif.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_EncodeDither)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_EncodeOptimizedNearestRle(benchmark::State& state) {
  const Bitmap& pic = Picture();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> gif =
        EncodeGif(pic, GifPaletteMode::OptimizedWindows256, GifDitherMode::Nearest, GifCompression::Rle);
    bytes = gif.size();
    benchmark::DoNotOptimize(gif.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_EncodeOptimizedNearestRle)->Unit(benchmark::kMillisecond);

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-ppm") == 0) {
    const Bitmap& pic = Picture();
    std::vector<uint8_t> bytes;
    const char* header = "P6\n1000 1000\n255\n";
    bytes.assign(header, header + std::strlen(header));
    for (int y = 0; y < pic.height(); ++y) {
      const uint8_t* row = pic.row(y);
      for (int x = 0; x < pic.width(); ++x) {
        bytes.push_back(row[3 * x + 2]);
        bytes.push_back(row[3 * x + 1]);
        bytes.push_back(row[3 * x]);
      }
    }
    return WriteFile(argv[2], bytes) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-gif") == 0) {
    return WriteFile(argv[2], EncodeGif(Picture(), GifPaletteMode::OptimizedWindows256,
                                        GifDitherMode::FloydSteinberg, GifCompression::Lzw))
               ? 0
               : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
