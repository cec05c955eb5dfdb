// Feeds arbitrary bytes to the PNG reader through the pipeline's dispatch
// under the harness's small limits: it must decode a picture that keeps the
// harness's invariants or refuse with its ImageError; never crash, hang or
// read out of bounds.
#include <cstddef>
#include <cstdint>

#include "FuzzHarness.h"
#include "formats/ImageDispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  fuzz::TryDecode([&] { return DecodeImage(ImageKind::Png, {data, size}, fuzz::kLimits); });
  return 0;
}
