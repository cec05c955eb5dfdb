#pragma once
// Two-pass separable resampler: a horizontal pass into an intermediate picture
// of the destination's width and the source's height, then a vertical pass.

#include "imaging/Kernels.h"
#include "platform/Bitmap.h"

namespace dravonel {

struct ResampleOptions {
  int threads = 0;          // 0: ImagingThreadCount()
  bool allowVector = true;  // false forces the scalar code (same results, slower)
};

// Scales `source` to the size `destination` already has.  The source is
// converted to 24 bits in place (pass a copy you may change); the destination
// becomes 24-bit and every pixel is overwritten.  First and last pixel centres
// of both pictures are aligned; weights are used unnormalised; each channel
// sum is accumulated in 32-bit float in window order, clamped to 0..255 and
// rounded half to even.
// Throws ImageError "Source bitmap too small" for a source without pixels,
// and ImageError for a destination without pixels or a side brought down to
// 1 pixel from a larger one (its scale would be 0).  Throws BitmapTooLarge
// when the intermediate picture would be too large.  On failure the
// destination is unchanged.
void ResampleImage(Bitmap& source, Bitmap& destination, const Kernel& kernel,
                   const ResampleOptions& options = {});

// True when this processor runs the AVX2/FMA code.
bool ResampleVectorPathAvailable();

}  // namespace dravonel
