// Feeds arbitrary bytes to the photo metadata reader and the colour
// conversion of whatever profile it finds: neither may crash, read out of
// bounds or allocate without bound; failures only mean "no metadata".
#include <cstddef>
#include <cstdint>

#include "formats/PhotoMetadata.h"
#include "imaging/ColourManagement.h"
#include "imaging/Orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const dravonel::PhotoMetadata meta = dravonel::ReadPhotoMetadata({data, size});
  dravonel::Bitmap picture(3, 2, dravonel::PixelLayout::Bits24);
  dravonel::ApplyOrientation(picture, meta.orientation);
  dravonel::ConvertToSrgb(picture, meta.iccProfile);
  // The bytes as a profile of their own.
  dravonel::ConvertToSrgb(picture, {data, size});
  return 0;
}
