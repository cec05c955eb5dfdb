#pragma once
// Five-point sharpening in 16-bit fixed point.

#include <cstdint>

#include "platform/Bitmap.h"

namespace dravonel {

struct SharpenFactors {
  uint32_t centre;     // strength * 65536, rounded half to even
  uint32_t neighbour;  // float((strength - 1) / 5) * 65536, rounded half to even
};
SharpenFactors SharpenFactorsFor(float strength);

// Writes into `target` (made 24-bit, sized like the source) the source
// sharpened against its four direct neighbours with the given strength, from
// 1 to 150 (the settings use 2 to 5); the outermost rows and columns are
// copied.  Every output pixel is computed from the unchanged source.  Throws
// ImageError "Bitmap must be at least 3x3" before writing anything.  threads
// as for the resampler (0: ImagingThreadCount()).  With `keepAlpha`, a 32-bit
// source's fourth byte is an alpha channel: the target is 32-bit, its colour
// sharpened the same way and its alpha copied unchanged, so that sharpening
// never makes the edges of transparent areas ring.
void Sharpen(const Bitmap& source, Bitmap& target, float strength, int threads = 0, bool keepAlpha = false);

}  // namespace dravonel
