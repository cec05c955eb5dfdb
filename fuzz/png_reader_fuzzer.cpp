// Feeds arbitrary bytes to the PNG reader through the pipeline's dispatch
// under the harness's small limits: it must decode a picture that keeps the
// harness's invariants or refuse with its ImageError; never crash, hang or
// read out of bounds.  Read band by band, the same bytes must give the same
// rows or the same refusal.
#include <cstddef>
#include <cstdint>

#include "FuzzHarness.h"
#include "formats/ImageDispatch.h"
#include "formats/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  fuzz::TryDecode([&] { return DecodeImage(ImageKind::Png, {data, size}, fuzz::kLimits); });
  const std::span<const uint8_t> bytes(data, size);
  fuzz::CompareBands([&] { return ReadPng(bytes, fuzz::kLimits); }, [&] { return OpenPngRows(bytes, fuzz::kLimits); },
                     1 + static_cast<int>(size % 5));
  return 0;
}
