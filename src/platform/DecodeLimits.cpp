#include "platform/DecodeLimits.h"

#include <algorithm>
#include <limits>

#include "platform/CheckedSize.h"
#include "platform/ImageError.h"

namespace dravonel {

uint64_t PictureBytes(int64_t width, int64_t height, PixelLayout layout) {
  if (width < 0 || height < 0) return kSaturatedSize;
  const uint64_t stride =
      PaddedRowBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(BitsPerPixel(layout)), 4);
  return SaturatingMul(stride, static_cast<uint64_t>(height));
}

uint64_t WorkingPictureBytes(int64_t width, int64_t height, PixelLayout layout) {
  return std::max(PictureBytes(width, height, layout), PictureBytes(width, height, PixelLayout::Bits24));
}

void DecodeLimits::CheckPicture(int64_t width, int64_t height, PixelLayout layout, const std::string& text) const {
  if (width < 0 || height < 0) throw ImageError(ImageErrorKind::Corrupt, text);
  constexpr int64_t kMaxSide = std::numeric_limits<int>::max();
  if (width > kMaxSide || height > kMaxSide || WorkingPictureBytes(width, height, layout) > maxPictureBytes)
    throw ImageError(ImageErrorKind::TooLarge, text);
}

void DecodeLimits::CheckScratch(uint64_t bytes, const std::string& text) const {
  if (bytes > maxScratchBytes) throw ImageError(ImageErrorKind::TooLarge, text);
}

}  // namespace dravonel
