// Feeds arbitrary bytes to the JPEG XL reader under the harness's small limits: it
// must decode a picture that keeps the harness's invariants or refuse with its
// ImageError; never crash, hang, read out of bounds or allocate without bound.
#include <cstddef>
#include <cstdint>

#include "formats/JxlReader.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  fuzz::TryDecode([&] { return ReadJxl({data, size}, fuzz::kLimits); });
  return 0;
}
