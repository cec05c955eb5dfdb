// Speed of the platform's BMP reader and writer, icon writer and metafile
// writer on a photograph-sized picture.
#include <benchmark/benchmark.h>

#include "platform/BmpCodec.h"
#include "platform/IcoCodec.h"
#include "platform/WmfWriter.h"

namespace {

dravonel::Bitmap Photo(dravonel::PixelLayout layout) {
  dravonel::Bitmap b(3000, 2000, dravonel::PixelLayout::Bits24);
  for (int y = 0; y < b.height(); ++y) {
    uint8_t* row = b.row(y);
    for (int x = 0; x < b.width(); ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 3 + y);
      row[3 * x + 1] = static_cast<uint8_t>(y * 5);
      row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 7);
    }
  }
  dravonel::ConvertLayout(b, layout);
  return b;
}

void BM_ReadBmp(benchmark::State& state) {
  const auto layout = static_cast<dravonel::PixelLayout>(state.range(0));
  const std::vector<uint8_t> file = dravonel::EncodeBmp(Photo(layout));
  for (auto _ : state) benchmark::DoNotOptimize(dravonel::ReadBmp(file));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ReadBmp)
    ->Arg(static_cast<int>(dravonel::PixelLayout::Bits8))
    ->Arg(static_cast<int>(dravonel::PixelLayout::Bits24))
    ->Arg(static_cast<int>(dravonel::PixelLayout::Bits32))
    ->Unit(benchmark::kMillisecond);

void BM_EncodeBmp24(benchmark::State& state) {
  const dravonel::Bitmap photo = Photo(dravonel::PixelLayout::Bits24);
  for (auto _ : state) benchmark::DoNotOptimize(dravonel::EncodeBmp(photo));
}
BENCHMARK(BM_EncodeBmp24)->Unit(benchmark::kMillisecond);

void BM_EncodeIco(benchmark::State& state) {
  const dravonel::Bitmap photo = Photo(dravonel::PixelLayout::Bits24);
  for (auto _ : state) benchmark::DoNotOptimize(dravonel::EncodeIco(photo));
}
BENCHMARK(BM_EncodeIco)->Unit(benchmark::kMillisecond);

void BM_EncodeWmf(benchmark::State& state) {
  const dravonel::Bitmap photo = Photo(dravonel::PixelLayout::Bits24);
  for (auto _ : state) benchmark::DoNotOptimize(dravonel::EncodeWmf(photo));
}
BENCHMARK(BM_EncodeWmf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
