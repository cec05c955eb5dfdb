// Decoding speed of the readers on real files.  The files come from the
// environment (decode_compare.sh makes the first two and times ImageMagick on
// the same files):
//   DRAVONEL_BENCH_JPEG  a large baseline JPEG (also decoded at 1/2, 1/4, 1/8)
//   DRAVONEL_BENCH_PNG   a 24-bit PNG
//   DRAVONEL_BENCH_WEBP  a large WebP (full size and scaled like the JPEG)
//   DRAVONEL_BENCH_JXL   a large JPEG XL (on 1 and 2 threads)
//   DRAVONEL_BENCH_HEIF  a large HEIC or AVIF, best a grid (on 1 and 2 threads)
// The threaded runs count wall-clock time, and their CPU column holds every
// thread's time; on a busy machine only the CPU column is worth comparing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/HeifReader.h"
#include "formats/JpegReader.h"
#include "formats/JxlReader.h"
#include "formats/PngReader.h"
#include "formats/WebpReader.h"
#include "platform/FileIO.h"

namespace {

using namespace dravonel;

template <typename Read>
void Decode(benchmark::State& state, const char* variable, Read read) {
  const char* path = std::getenv(variable);
  if (path == nullptr) {
    state.SkipWithError((std::string(variable) + " is not set").c_str());
    return;
  }
  const std::vector<uint8_t> file = ReadWholeFile(path);
  int width = 0, height = 0;
  for (auto _ : state) {
    Bitmap bitmap = read(std::span<const uint8_t>(file));
    benchmark::DoNotOptimize(bitmap.data());
    width = bitmap.width();
    height = bitmap.height();
  }
  state.counters["megapixels"] = width * double(height) / 1e6;
  state.counters["file_MB"] = file.size() / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 3);
}

void BM_ReadJpeg(benchmark::State& state) {
  Decode(state, "DRAVONEL_BENCH_JPEG", [](std::span<const uint8_t> data) { return ReadJpeg(data); });
}
void BM_ReadPng(benchmark::State& state) {
  Decode(state, "DRAVONEL_BENCH_PNG", [](std::span<const uint8_t> data) { return ReadPng(data); });
}
// The argument is the scale's denominator.
void BM_ReadJpegScaled(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Decode(state, "DRAVONEL_BENCH_JPEG", [scale](std::span<const uint8_t> data) {
    return ReadJpeg(data, {}, {}, nullptr, {.scaleDenominator = scale});
  });
}
void BM_ReadWebpScaled(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Decode(state, "DRAVONEL_BENCH_WEBP",
         [scale](std::span<const uint8_t> data) { return ReadWebp(data, {}, {.scaleDenominator = scale}); });
}
// The argument is the thread count.
void BM_ReadJxlThreads(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Decode(state, "DRAVONEL_BENCH_JXL",
         [threads](std::span<const uint8_t> data) { return ReadJxl(data, {}, {.threads = threads}); });
}
void BM_ReadHeifThreads(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Decode(state, "DRAVONEL_BENCH_HEIF",
         [threads](std::span<const uint8_t> data) { return ReadHeif(data, {}, {.threads = threads}); });
}

BENCHMARK(BM_ReadJpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadPng)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadJpegScaled)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadWebpScaled)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadJxlThreads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ReadHeifThreads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
