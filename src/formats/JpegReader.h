#pragma once
#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes a JPEG file (baseline or progressive) at full size with the
// floating-point inverse DCT and block smoothing.  Colour files give a 24-bit
// picture; grey files are dithered (Floyd-Steinberg) to 236 evenly spaced
// greys and give an 8-bit picture with that 236-entry grey palette.  What
// libjpeg decodes with warnings is decoded as libjpeg decodes it (a file cut
// short keeps its top part, the rest filled by libjpeg); libjpeg's errors,
// CMYK and YCCK files, pictures past `limits` (in the pipeline's working
// layout; libjpeg's coefficient memory within the scratch limit) and files
// shorter than any complete encoding of their declared size (Truncated) are
// refused.  Throws ImageError("JPEG error #<code>") with JpegErrorKind's kind.
Bitmap ReadJpeg(std::span<const uint8_t> data, const DecodeLimits& limits = {});

}  // namespace dravonel
