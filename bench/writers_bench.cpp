// Encoding speed of the PNG, TGA, TIFF and PCX writers on a photo-sized picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "formats/PcxWriter.h"
#include "formats/PngWriter.h"
#include "formats/TgaWriter.h"
#include "formats/TiffWriter.h"

namespace {

using namespace dravonel;

// Smooth gradients with a little sensor-like noise: neither flat enough for
// run-length coding to collapse it nor pure noise.
const Bitmap& Photo() {
  // The first call builds the picture and later calls return the same object, so the benchmarks
  // all encode identical pixels.
  static const Bitmap photo = [] {
    Bitmap bmp(1600, 1200, PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
    // A fixed seed repeats the same noise on each run, which keeps output sizes comparable between
    // runs.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int y = 0; y < bmp.height(); ++y) {
      uint8_t* row = bmp.row(y);
      for (int x = 0; x < bmp.width(); ++x) {
        const double r = 128 + 100 * std::sin(x * 0.004 + y * 0.002);
        const double g = 128 + 90 * std::cos(x * 0.003 - y * 0.005);
        const double b = 110 + 80 * std::sin((x + y) * 0.006);
        // With these amplitudes the clamp never bites: red, the widest channel, stays within 128 ±
        // (100 + 3), or 25 to 231. It matters once they are raised, since an out-of-range double
        // cast to uint8_t is undefined.
        auto clamp = [](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v))); };
        // Bytes go blue, green, red.
        row[3 * x] = clamp(b + noise(rng));
        row[3 * x + 1] = clamp(g + noise(rng));
        row[3 * x + 2] = clamp(r + noise(rng));
      }
    }
    return bmp;
  }();
  return photo;
}

template <typename Encode>
void Run(benchmark::State& state, Encode encode) {
  // Fetched before the timed loop, so building the picture is not measured.
  const Bitmap& photo = Photo();
  size_t bytes = 0;
  for (auto _ : state) {
    // The result is also freed inside the loop, so its release counts towards the time.
    auto out = encode(photo);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  // Throughput counts the bitmap's bytes going in, not the encoded bytes, so a format that
  // compresses better does not look slower.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(photo.byteSize()));
}

void BM_Png(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  Run(state, [level](const Bitmap& b) { return EncodePng(b, level); });
}
// Each Arg is a separate run that state.range(0) reads as the compression level; with none
// registered, that read would be invalid.
BENCHMARK(BM_Png)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_Tga(benchmark::State& state) { Run(state, [](const Bitmap& b) { return EncodeTga(b); }); }
BENCHMARK(BM_Tga)->Unit(benchmark::kMillisecond);

void BM_Tiff(benchmark::State& state) { Run(state, [](const Bitmap& b) { return EncodeTiff(b); }); }
BENCHMARK(BM_Tiff)->Unit(benchmark::kMillisecond);

void BM_Pcx(benchmark::State& state) { Run(state, [](const Bitmap& b) { return EncodePcx(b); }); }
BENCHMARK(BM_Pcx)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
