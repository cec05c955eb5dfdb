// What the photo steps add to a picture's turn: reading the metadata of the
// JPEG named by DRAVONEL_BENCH_JPEG and preparing its decoded picture with
// every switch on, next to the decode they follow; then the costs a tagged
// photo pays: its turn by each EXIF orientation (next to a plain copy of the
// same picture) and an Adobe-RGB-to-sRGB conversion of a 4000x3000 picture.
//
//   DRAVONEL_BENCH_JPEG=photo.jpg photo_steps_bench [benchmark flags]
//
// A profile-free, upright photo should show PreparePhoto at a small fraction
// of the decode.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "batch/FileSteps.h"
#include "batch/PhotoSteps.h"
#include "formats/JpegReader.h"
#include "formats/PhotoMetadata.h"
#include "imaging/ColourManagement.h"
#include "imaging/Orientation.h"
#include "platform/FileIO.h"

namespace {

using namespace dravonel;

const char* BenchPath(benchmark::State& state) {
  const char* path = std::getenv("DRAVONEL_BENCH_JPEG");
  if (path == nullptr) state.SkipWithError("DRAVONEL_BENCH_JPEG is not set");
  return path;
}

void BM_DecodeOnly(benchmark::State& state) {
  const char* path = BenchPath(state);
  if (path == nullptr) return;
  for (auto _ : state) {
    Bitmap picture = ReadJpeg(ReadWholeFile(path));
    benchmark::DoNotOptimize(picture.data());
  }
}

void BM_ReadMetadata(benchmark::State& state) {
  const char* path = BenchPath(state);
  if (path == nullptr) return;
  for (auto _ : state) {
    PhotoMetadata meta = ReadPhotoMetadata(path);
    benchmark::DoNotOptimize(meta.orientation);
  }
}

void BM_DecodeAndPrepare(benchmark::State& state) {
  const char* path = BenchPath(state);
  if (path == nullptr) return;
  const PhotoInputs photo = PhotoInputsFrom(JobSettings{});  // every photo switch on
  for (auto _ : state) {
    const LoadedSource source = ReadSource(path, ".jpg");
    Bitmap picture = DecodeSource(source);
    PreparePhoto(picture, source, photo);
    benchmark::DoNotOptimize(picture.data());
  }
}

Bitmap Photo() {
  Bitmap b(4000, 3000, PixelLayout::Bits24);
  for (int y = 0; y < b.height(); ++y) {
    uint8_t* row = b.row(y);
    for (size_t i = 0; i < static_cast<size_t>(b.width()) * 3; ++i) row[i] = static_cast<uint8_t>(i * 7 + y);
  }
  return b;
}

// ApplyOrientation by the benchmark's argument (6, the usual quarter turn of a
// camera held upright) on the 24-bit photo; the fresh copy it works on is
// made outside the timing.
void BM_Orientation(benchmark::State& state) {
  const Bitmap photo = Photo();
  const int orientation = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Bitmap picture = photo;
    state.ResumeTiming();
    ApplyOrientation(picture, orientation);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    picture = Bitmap();  // freed outside the timing, as the turn frees its input inside it
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(photo.byteSize()));
}

// What a turn is measured against: a plain copy of the same picture (a new
// picture's allocation and a memcpy of every row).
void BM_PlainCopy(benchmark::State& state) {
  const Bitmap photo = Photo();
  for (auto _ : state) {
    Bitmap picture = photo;
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(photo.byteSize()));
}

void BM_AdobeRgbToSrgb(benchmark::State& state) {
  const std::vector<uint8_t> profile = [] {
    try {
      return ReadWholeFile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    } catch (...) {
      return std::vector<uint8_t>{};
    }
  }();
  if (profile.empty()) {
    state.SkipWithError("colord-data's Adobe RGB profile is missing");
    return;
  }
  const Bitmap photo = Photo();
  for (auto _ : state) {
    Bitmap picture = photo;
    ConvertToSrgb(picture, profile);
    benchmark::DoNotOptimize(picture.data());
  }
}

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMetadata)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Orientation)->Arg(6)->Arg(8)->Arg(5)->Arg(7)->Arg(3)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdobeRgbToSrgb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
