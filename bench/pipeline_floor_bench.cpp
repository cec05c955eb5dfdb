// The least a thumbnail job can cost per picture with our own pieces: full-size
// JPEG decode, Mitchell resample to 800x600 on one thread and JPEG encode at
// quality 65, each step alone and all three in a row.  No file naming, no
// settings, no output file: what the batch run adds on top shows as the gap
// between this and dravonel-cli (pipeline_compare.sh prints both).
//
//   DRAVONEL_BENCH_JPEG=photo.jpg pipeline_floor_bench [benchmark flags]
//
// The file should be a 4000x3000 colour JPEG; the resample step always aims
// at 800x600.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/JpegReader.h"
#include "formats/JpegWriter.h"
#include "imaging/Kernels.h"
#include "imaging/Resample.h"
#include "platform/Bitmap.h"
#include "platform/FileIO.h"

namespace {

using namespace dravonel;

constexpr int kThumbWidth = 800;
constexpr int kThumbHeight = 600;
constexpr int kQuality = 65;

// The bench file's bytes, or nothing (and the benchmark marked skipped).
const std::vector<uint8_t>* BenchFile(benchmark::State& state) {
  static const std::vector<uint8_t> file = [] {
    const char* path = std::getenv("DRAVONEL_BENCH_JPEG");
    return path == nullptr ? std::vector<uint8_t>{} : ReadWholeFile(path);
  }();
  if (file.empty()) {
    state.SkipWithError("DRAVONEL_BENCH_JPEG is not set");
    return nullptr;
  }
  return &file;
}

const Kernel& Mitchell() {
  static const Kernel kernel = *KernelFor(ResampleFilter::Mitchell);
  return kernel;
}

void BM_Decode(benchmark::State& state) {
  const auto* file = BenchFile(state);
  if (file == nullptr) return;
  for (auto _ : state) {
    Bitmap bitmap = ReadJpeg(*file);
    benchmark::DoNotOptimize(bitmap.data());
  }
}

void BM_Resample(benchmark::State& state) {
  const auto* file = BenchFile(state);
  if (file == nullptr) return;
  // Already 24-bit, so the resampler leaves the source as it is and the same
  // source serves every iteration.
  Bitmap source = ReadJpeg(*file);
  for (auto _ : state) {
    Bitmap thumb(kThumbWidth, kThumbHeight, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    ResampleImage(source, thumb, Mitchell(), ResampleOptions{1});
    benchmark::DoNotOptimize(thumb.data());
  }
}

void BM_Encode(benchmark::State& state) {
  const auto* file = BenchFile(state);
  if (file == nullptr) return;
  Bitmap source = ReadJpeg(*file);
  Bitmap thumb(kThumbWidth, kThumbHeight, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
  ResampleImage(source, thumb, Mitchell(), ResampleOptions{1});
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> jpeg = EncodeJpeg(thumb, kQuality);
    benchmark::DoNotOptimize(jpeg.data());
    bytes = jpeg.size();
  }
  state.counters["out_KB"] = bytes / 1e3;
}

void BM_DecodeResampleEncode(benchmark::State& state) {
  const auto* file = BenchFile(state);
  if (file == nullptr) return;
  for (auto _ : state) {
    Bitmap source = ReadJpeg(*file);
    Bitmap thumb(kThumbWidth, kThumbHeight, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    ResampleImage(source, thumb, Mitchell(), ResampleOptions{1});
    std::vector<uint8_t> jpeg = EncodeJpeg(thumb, kQuality);
    benchmark::DoNotOptimize(jpeg.data());
  }
}

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeResampleEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
