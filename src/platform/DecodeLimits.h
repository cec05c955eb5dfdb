#pragma once
// Bounds a reader keeps while it decodes, chosen by its caller: the pipeline
// passes the standing cap (DecodeLimits{}), fuzz targets pass small ones so that
// a few header bytes cannot make them spend their time on huge blank canvases.

#include <cstdint>
#include <string>

#include "platform/Bitmap.h"

namespace dravonel {

// Bytes of a picture stored in `layout` (rows padded as Bitmap pads them);
// saturates for negative or absurd sizes.
uint64_t PictureBytes(int64_t width, int64_t height, PixelLayout layout);

// Bytes the picture takes in the pipeline's working layout: every later step
// works on 24-bit rows, so a 1-bit picture costs what its 24-bit copy costs.
// A picture whose own layout is larger counts at its own size.
uint64_t WorkingPictureBytes(int64_t width, int64_t height, PixelLayout layout);

struct DecodeLimits {
  // Largest picture, counted by WorkingPictureBytes.
  uint64_t maxPictureBytes = kMaxBitmapBytes;
  // Largest buffer a reader keeps besides the picture: inflated streams,
  // planes, layers, tables.  Twice the picture's cap, since 16-bit samples
  // take twice the bytes of the 8-bit picture they become.
  uint64_t maxScratchBytes = 2 * kMaxBitmapBytes;

  // Throws ImageError(TooLarge, text) when a picture of this size would pass
  // maxPictureBytes or a side would not fit an int; negative sizes are Corrupt.
  // Readers call it before they allocate the picture.
  void CheckPicture(int64_t width, int64_t height, PixelLayout layout, const std::string& text) const;
  // Throws ImageError(TooLarge, text) when bytes pass maxScratchBytes.
  void CheckScratch(uint64_t bytes, const std::string& text) const;
};

}  // namespace dravonel
