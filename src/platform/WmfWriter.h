#pragma once
// Placeable Windows metafiles (WMF) holding one picture.

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace dravonel {

// Writes the bitmap as a placeable Windows metafile recorded against the
// screen (96 pixels per inch): the 22-byte placeable header (bounding box
// 0, 0, width, height in units of 1/96 inch, derived from the frame in
// hundredths of a millimetre), then the metafile header and the records
//   SetMapMode(MM_ANISOTROPIC), SetWindowOrg(0, 0), SetWindowExt(width, height),
//   StretchDIB of the picture as a 24-bit bitmap filling the box (SRCCOPY),
//   end of file.
// An empty bitmap gives a metafile without the picture record.  A side over
// 32767 pixels cannot be expressed in a metafile's 16-bit coordinates and is
// refused with an ImageError.
std::vector<uint8_t> EncodeWmf(const Bitmap& bitmap);

// The frame side in hundredths of a millimetre for a side of `pixels` on the
// 96-pixel-per-inch screen, rounded to nearest, halves to even.
int64_t MetafileFrameSize(int64_t pixels);
// The placeable header's side for a frame side: frame x 96 / 2540, rounded
// to nearest, halves to even.
int64_t PlaceableBoxSize(int64_t frame);

}  // namespace dravonel
