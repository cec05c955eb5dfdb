// Resampler and sharpening speed: the plain reference loop against the
// optimised resampler on one and on two threads.
//
//   resample_bench [benchmark flags]
//   resample_bench --write-picture out.ppm WIDTH HEIGHT   (the bench picture, for other tools)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <vector>

#include "imaging/FrameFit.h"
#include "imaging/Kernels.h"
#include "imaging/Orientation.h"
#include "imaging/Resample.h"
#include "imaging/Sharpen.h"
#include "platform/Bitmap.h"

// The plain loop as a compiler makes it for this processor: fmaf is one
// instruction there, not a library call.
#pragma GCC push_options
#pragma GCC target("fma")
#include "../tests/imaging/PlainResample.h"
#pragma GCC pop_options

namespace {

using namespace dravonel;

// A photo-like picture: smooth gradients, edges and some grain; the same
// for every run.
Bitmap BenchPicture(int width, int height) {
  Bitmap b(width, height, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.row(y);
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>(state >> 28) - 8;
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      const bool block = ((x / 97) + (y / 89)) % 2 == 0;
      const int base[3] = {static_cast<int>(200 * fx + 30 * std::sin(fy * 20)), static_cast<int>(180 * fy),
                           block ? 220 : 40};
      for (int c = 0; c < 3; ++c) {
        const int v = base[c] + grain;
        row[x * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return b;
}

struct Case {
  int sw, sh, dw, dh;
  ResampleFilter filter;
};
const Case kShrinkMitchell{4000, 3000, 800, 600, ResampleFilter::Mitchell};
const Case kEnlargeLanczos{1600, 1200, 3200, 2400, ResampleFilter::Lanczos3};

void Plain(benchmark::State& state, Case c) {
  if (!__builtin_cpu_supports("fma")) {
    state.SkipWithError("the plain loop is built for FMA processors");
    return;
  }
  const Bitmap source = BenchPicture(c.sw, c.sh);
  const Kernel kernel = *KernelFor(c.filter);
  for (auto _ : state) {
    Bitmap out = test::PlainResample(source, c.dw, c.dh, kernel);
    benchmark::DoNotOptimize(out.data());
  }
}

void Optimised(benchmark::State& state, Case c, int threads, ResampleCode code) {
  Bitmap source = BenchPicture(c.sw, c.sh);
  Bitmap dest(c.dw, c.dh, PixelLayout::Bits24);
  const Kernel kernel = *KernelFor(c.filter);
  for (auto _ : state) {
    ResampleImage(source, dest, kernel, {.threads = threads, .code = code});
    benchmark::DoNotOptimize(dest.data());
  }
}

// A photo stored turned (orientation 6) to 225 x 300 upright: turned whole
// and resampled, against the stored rows fed in bands to the turned
// resampler, and against the same photo stored upright fed in bands.
void TurnedWhole(benchmark::State& state) {
  const Bitmap stored = BenchPicture(4000, 3000);
  const Kernel kernel = *KernelFor(ResampleFilter::Mitchell);
  for (auto _ : state) {
    Bitmap upright = stored;
    ApplyOrientation(upright, 6);
    Bitmap dest(225, 300, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    ResampleImage(upright, dest, kernel, {.threads = 1});
    benchmark::DoNotOptimize(dest.data());
  }
}

void TurnedBanded(benchmark::State& state) {
  const Bitmap stored = BenchPicture(4000, 3000);
  const Kernel kernel = *KernelFor(ResampleFilter::Mitchell);
  for (auto _ : state) {
    TurnedBandResampler resampler(4000, 3000, 6, Rect{0, 0, 3000, 4000}, 225, 300, kernel, {.threads = 1});
    while (resampler.rowsTaken() < 3000) {
      const int rows = std::min(resampler.bandRows(), 3000 - resampler.rowsTaken());
      resampler.Push(CropTo(stored, Rect{0, resampler.rowsTaken(), 4000, rows}));
    }
    Bitmap dest = resampler.Finish();
    benchmark::DoNotOptimize(dest.data());
  }
}

void UprightBanded(benchmark::State& state) {
  const Bitmap upright = BenchPicture(3000, 4000);
  const Kernel kernel = *KernelFor(ResampleFilter::Mitchell);
  for (auto _ : state) {
    BandResampler resampler(3000, 4000, PixelLayout::Bits24, 225, 300, kernel, {.threads = 1});
    Bitmap dest(225, 300, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    while (resampler.rowsTaken() < 4000) {
      const int rows = std::min(resampler.bandRows(), 4000 - resampler.rowsTaken());
      Bitmap band = CropTo(upright, Rect{0, resampler.rowsTaken(), 3000, rows});
      resampler.Push(band, dest);
    }
    benchmark::DoNotOptimize(dest.data());
  }
}

void SharpenBench(benchmark::State& state, int threads) {
  const Bitmap source = BenchPicture(4000, 3000);
  Bitmap target(4000, 3000, PixelLayout::Bits24);
  for (auto _ : state) {
    Sharpen(source, target, 3.0f, threads);
    benchmark::DoNotOptimize(target.data());
  }
}

BENCHMARK_CAPTURE(Plain, Mitchell_4000x3000_to_800x600, kShrinkMitchell)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Optimised, Mitchell_4000x3000_to_800x600_scalar_1thread, kShrinkMitchell, 1, ResampleCode::Scalar)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Optimised, Mitchell_4000x3000_to_800x600_1thread, kShrinkMitchell, 1, ResampleCode::Best)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Optimised, Mitchell_4000x3000_to_800x600_2threads, kShrinkMitchell, 2, ResampleCode::Best)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Plain, Lanczos3_1600x1200_to_3200x2400, kEnlargeLanczos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Optimised, Lanczos3_1600x1200_to_3200x2400_scalar_1thread, kEnlargeLanczos, 1, ResampleCode::Scalar)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Optimised, Lanczos3_1600x1200_to_3200x2400_1thread, kEnlargeLanczos, 1, ResampleCode::Best)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Optimised, Lanczos3_1600x1200_to_3200x2400_2threads, kEnlargeLanczos, 2, ResampleCode::Best)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TurnedWhole)->Name("Turned6_4000x3000_to_225x300_whole")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TurnedBanded)->Name("Turned6_4000x3000_to_225x300_banded")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UprightBanded)->Name("Upright_3000x4000_to_225x300_banded")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SharpenBench, 4000x3000_1thread, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SharpenBench, 4000x3000_2threads, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

int WritePicture(const char* path, int width, int height) {
  const Bitmap picture = BenchPicture(width, height);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  std::string row(static_cast<size_t>(width) * 3, '\0');
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = picture.row(y);
    for (int x = 0; x < width; ++x) {  // BGR to RGB
      row[x * 3] = static_cast<char>(p[x * 3 + 2]);
      row[x * 3 + 1] = static_cast<char>(p[x * 3 + 1]);
      row[x * 3 + 2] = static_cast<char>(p[x * 3]);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--write-picture") == 0) {
    return WritePicture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
