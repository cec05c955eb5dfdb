#pragma once
#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes a WebP file (lossy, lossless, extended) with libwebp.  A picture with
// alpha gives 32 bits, alpha in the fourth byte (not premultiplied); without
// alpha 24 bits.  An animation gives its first frame composed on the canvas
// (32 bits, the uncovered canvas transparent; it has alpha, Bitmap::hasAlpha,
// when the frame holds transparency or leaves canvas uncovered).  The EXIF orientation and ICC
// profile are not applied here.  Pictures past the caller's limits (checked
// before decoding) and damaged files are refused with ImageError.
Bitmap ReadWebp(std::span<const uint8_t> data, const DecodeLimits& limits = {});

struct WebpDecodeOptions {
  // 1 for the full size, or 2, 4, 8: a still picture comes out at
  // ceil(width / n) x ceil(height / n), scaled down by libwebp's own
  // area-averaging rescaler as it decodes, so that the full-size picture is
  // never made (a lossy file also saves most of the colour conversion).  The
  // limits apply to the scaled picture, libwebp's own full-size buffer of a
  // lossless file to the scratch limit.  An animation's first frame comes at
  // full size (the caller sees that by its size).  Any other value is the
  // caller's mistake (std::invalid_argument).
  int scaleDenominator = 1;
};
Bitmap ReadWebp(std::span<const uint8_t> data, const DecodeLimits& limits, const WebpDecodeOptions& options);

}  // namespace dravonel
