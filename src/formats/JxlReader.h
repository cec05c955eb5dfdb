#pragma once
#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes a JPEG XL file (bare codestream or container) with libjxl.  The
// orientation in the codestream header is applied, as every JPEG XL viewer
// does; the colours come in the file's own colour space (sRGB unless it says
// otherwise), as djxl gives them.  A picture with alpha gives 32 bits, alpha
// in the fourth byte (not premultiplied), otherwise 24 bits (grey too).  An
// animation gives its first frame.  Pictures past the caller's limits
// (checked before decoding), truncated and damaged files are refused with
// ImageError.
Bitmap ReadJxl(std::span<const uint8_t> data, const DecodeLimits& limits = {});

struct JxlDecodeOptions {
  // Threads libjxl decodes on: 1, the default, decodes on the calling
  // thread, since a run already decodes several files side by side; n > 1
  // runs libjxl's thread pool of n workers; 0 (or less) one per hardware thread.
  // The picture is the same whatever the count.
  int threads = 1;
};
Bitmap ReadJxl(std::span<const uint8_t> data, const DecodeLimits& limits, const JxlDecodeOptions& options);

}  // namespace dravonel
