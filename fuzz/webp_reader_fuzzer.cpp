// Feeds arbitrary bytes to the WebP reader under the harness's small limits: it
// must decode a picture that keeps the harness's invariants or refuse with its
// ImageError; never crash, hang, read out of bounds or allocate without bound.
#include <cstddef>
#include <cstdint>

#include "formats/WebpReader.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  fuzz::TryDecode([&] { return ReadWebp({data, size}, fuzz::kLimits); });
  // And scaled by libwebp's rescaler to one of the scales, picked by the input's length.
  const int scale = 2 << (size % 3);
  fuzz::TryDecode([&] { return ReadWebp({data, size}, fuzz::kLimits, {.scaleDenominator = scale}); });
  return 0;
}
