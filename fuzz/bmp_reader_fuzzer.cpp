// Feeds arbitrary bytes to the BMP reader under the harness's small limits: it
// must decode or refuse with its error, never crash, read out of bounds or
// allocate without bound; what it reads it can write and read again.
#include <cstddef>
#include <cstdint>

#include "FuzzHarness.h"
#include "platform/BmpCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  const auto b = fuzz::TryDecode([&] { return ReadBmp({data, size}, fuzz::kLimits); });
  if (!b || b->empty()) return 0;
  const auto again = fuzz::TryDecode([&] { return ReadBmp(EncodeBmp(*b), fuzz::kLimits); });
  if (!again || again->width() != b->width() || again->height() != b->height() || again->layout() != b->layout())
    fuzz::Broken("a BMP written from a decoded picture does not read back at its size");
  return 0;
}
