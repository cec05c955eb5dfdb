// Feeds arbitrary bytes to the JPEG reader through the pipeline's dispatch
// under the harness's small limits: it must decode a picture that keeps the
// harness's invariants or refuse with its ImageError; never crash, hang or
// read out of bounds.  Read band by band, the same bytes must give the same
// rows or the same refusal.
#include <cstddef>
#include <cstdint>

#include "FuzzHarness.h"
#include "formats/ImageDispatch.h"
#include "formats/JpegReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  fuzz::TryDecode([&] { return DecodeImage(ImageKind::Jpeg, {data, size}, fuzz::kLimits); });
  // And at one of the DCT scales, picked by the input's length.
  const int scale = 2 << (size % 3);
  fuzz::TryDecode(
      [&] { return DecodeImage(ImageKind::Jpeg, {data, size}, fuzz::kLimits, nullptr, {.scaleDenominator = scale}); });
  const std::span<const uint8_t> bytes(data, size);
  fuzz::CompareBands([&] { return ReadJpeg(bytes, fuzz::kLimits); }, [&] { return OpenJpegRows(bytes, fuzz::kLimits); },
                     1 + static_cast<int>(size % 7));
  return 0;
}
