#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "formats/RowSource.h"
#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes a JPEG file (baseline or progressive) at full size (or at a DCT
// scale, see JpegDecodeOptions) with the floating-point inverse DCT and block
// smoothing.  Colour files give a 24-bit
// picture; grey files are dithered (Floyd-Steinberg) to 236 evenly spaced
// greys and give an 8-bit picture with that 236-entry grey palette.  What
// libjpeg decodes with warnings is decoded as libjpeg decodes it (a file cut
// short keeps its top part, the rest filled by libjpeg); libjpeg's errors,
// pictures past `limits` (in the pipeline's working layout; libjpeg's
// coefficient memory within the scratch limit) and files shorter than any
// complete encoding of their declared size (Truncated) are refused.  Throws
// ImageError with libjpeg's text ("Premature end of JPEG file" for the last)
// and JpegErrorKind's kind, or JpegTooLargeText past the limits.  libjpeg's
// first warning (a file cut short: "Premature end of JPEG file") goes to
// `warning` when it is given.
//
// CMYK and YCCK files (libjpeg turns YCCK into CMYK) give a 24-bit picture:
// each row of ink samples goes through the converter `cmyk` makes for the
// file, by default CmykRowToBgr.  A file with an Adobe marker stores its
// samples inverted (255 for no ink), as Adobe's programs write them.
class CmykRowConverter {
 public:
  virtual ~CmykRowConverter() = default;
  // `cmyk` holds 4 bytes per pixel as the file stores them; `bgr` receives
  // blue, green, red.
  virtual void ConvertRow(const uint8_t* cmyk, uint8_t* bgr, int width) const = 0;
};
using CmykConverterFactory = std::function<std::unique_ptr<CmykRowConverter>(bool adobeInverted)>;

// How to decode beyond the defaults above.
struct JpegDecodeOptions {
  // 1 for the full size, or 2, 4, 8: the picture comes out at 1/n of the
  // frame's size, ceil(width / n) x ceil(height / n), from libjpeg's scaled
  // inverse DCT, which skips most of the work of a full decode and gives
  // each pixel about the average of the n x n pixels it stands for.  The
  // limits apply to the scaled picture.  Any other value is the caller's
  // mistake (std::invalid_argument).
  int scaleDenominator = 1;
};

Bitmap ReadJpeg(std::span<const uint8_t> data, const DecodeLimits& limits = {},
                const CmykConverterFactory& cmyk = {}, std::string* warning = nullptr,
                const JpegDecodeOptions& options = {});

// ReadJpeg's picture a band of rows at a time: the same rows, errors and
// warning (`data` and `warning` must outlive the source).  Throws ReadJpeg's
// errors for a header it refuses.  A progressive file's coefficients are
// still held whole by libjpeg; a sequential file's are not.
std::unique_ptr<RowSource> OpenJpegRows(std::span<const uint8_t> data, const DecodeLimits& limits = {},
                                        const CmykConverterFactory& cmyk = {}, std::string* warning = nullptr,
                                        const JpegDecodeOptions& options = {});

// The frame's size from the header alone, nothing decoded: what
// JpegShrinkDenominator needs before the decode.  Throws ImageError as
// ReadJpeg does for a header it cannot read.
struct JpegFrameSize {
  int width = 0, height = 0;
};
JpegFrameSize ReadJpegFrameSize(std::span<const uint8_t> data);

// The scale to decode a srcW x srcH JPEG at when it will be resized to
// targetW x targetH (both in the file's stored orientation): the largest of
// 8, 4 and 2 whose scaled picture, ceil(src / n) on each side, is still at
// least twice the target on both sides, so that the resampler still has
// room to work; 1 when none is (a target more than about a quarter of the
// source on either side, let alone half of it) or a size is not positive.
int JpegShrinkDenominator(int srcW, int srcH, int targetW, int targetH);

// The conversion of ink without a colour profile: each ink takes away its
// share of the light, red = (255 - C) * (255 - K) / 255 rounded, likewise
// green with M and blue with Y (with inverted samples, C * K / 255).
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int width, bool adobeInverted);

}  // namespace dravonel
