// Feeds arbitrary bytes to the JPEG reader through the pipeline's dispatch
// under the harness's small limits: it must decode a picture that keeps the
// harness's invariants or refuse with its ImageError; never crash, hang or
// read out of bounds.
#include <cstddef>
#include <cstdint>

#include "FuzzHarness.h"
#include "formats/ImageDispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  fuzz::TryDecode([&] { return DecodeImage(ImageKind::Jpeg, {data, size}, fuzz::kLimits); });
  // And at one of the DCT scales, picked by the input's length.
  const int scale = 2 << (size % 3);
  fuzz::TryDecode(
      [&] { return DecodeImage(ImageKind::Jpeg, {data, size}, fuzz::kLimits, nullptr, {.scaleDenominator = scale}); });
  return 0;
}
