// What the newer output options cost against the plain path, on the JPEG named
// by DRAVONEL_BENCH_JPEG (a 12-megapixel photo is the case they are for):
//   - the file size limit's search over the quality against one plain encode
//     of the same 800-pixel picture;
//   - the run's load and steps to 300 pixels with shrink-on-load against the
//     full decode (tag the photo with orientation 6 to see the portrait case);
//   - the smart crop's placement against the centre's on a fill to 1080 x 1080.
//
//   DRAVONEL_BENCH_JPEG=photo.jpg output_options_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "batch/FileSteps.h"
#include "batch/StepInputs.h"

namespace {

using namespace dravonel;

const char* BenchPath(benchmark::State& state) {
  const char* path = std::getenv("DRAVONEL_BENCH_JPEG");
  if (path == nullptr) state.SkipWithError("DRAVONEL_BENCH_JPEG is not set");
  return path;
}

// The photo as the run has it just before encoding, at 800 pixels.
Bitmap Resized(const LoadedSource& source, const JobSettings& s) {
  Bitmap picture = DecodeSource(source);
  ResizePicture(ResizeInputsFrom(s), picture, 1);
  return picture;
}

void BM_Encode(benchmark::State& state) {
  const char* path = BenchPath(state);
  if (path == nullptr) return;
  JobSettings s;
  s.SizePixels = "800";
  s.Quality = 90;
  s.Batch.MaxFileBytes = state.range(0);  // 0: the plain encode
  const LoadedSource source = ReadSource(path, ".jpg");
  const Bitmap picture = Resized(source, s);
  const EncodeInputs in = EncodeInputsFrom(s, {});
  for (auto _ : state) {
    try {
      std::vector<uint8_t> bytes = EncodePicture(in, picture, source);
      benchmark::DoNotOptimize(bytes.data());
    } catch (const TooLargeError&) {
    }
  }
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(60000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_LoadAndSteps(benchmark::State& state) {
  const char* path = BenchPath(state);
  if (path == nullptr) return;
  JobSettings s;
  s.SizePixels = "300";
  s.Batch.ShrinkOnLoad = state.range(0) != 0;
  const FileInputs in = FileInputsFrom(s, {});
  for (auto _ : state) {
    const LoadedSource source = ReadSource(path, ".jpg");
    const LoadPlan plan = PlanLoad(in, source, 1);
    PictureWork work =
        ProcessPicture(DecodeSource(source, nullptr, plan.decode), source, in, nullptr, nullptr, 1, plan.uprightSize);
    benchmark::DoNotOptimize(work.encoded.data());
  }
}
BENCHMARK(BM_LoadAndSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FillCrop(benchmark::State& state) {
  const char* path = BenchPath(state);
  if (path == nullptr) return;
  JobSettings s;
  s.SizeRule = SizeMode::Custom;
  s.CustomWidth = s.CustomHeight = "1080";
  s.Batch.CustomFit = FitMode::Fill;
  s.Batch.Crop = state.range(0) != 0 ? CropMode::Smart : CropMode::Centre;
  const Bitmap decoded = DecodeSource(ReadSource(path, ".jpg"));
  const ResizeInputs in = ResizeInputsFrom(s);
  for (auto _ : state) {
    Bitmap picture = decoded;
    ResizePicture(in, picture, 1);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_FillCrop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
