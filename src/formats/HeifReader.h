#pragma once
#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes the primary image of a HEIF file (HEIC with HEVC, AVIF with AV1)
// with libheif.  The file's own rotation, mirroring and crop (irot, imir,
// clap) are applied, as every HEIF viewer does, so the picture comes out the
// way it is meant to be shown and an EXIF orientation in the file must not be
// applied again.  A picture with alpha gives 32 bits, alpha in the fourth byte
// (not premultiplied), otherwise 24 bits; deeper samples are reduced to 8 bits.
// Of an image sequence only the primary (first) image is read.  Pictures past the
// limits (checked before decoding), files without a
// decoder for their compression and damaged files are refused with ImageError.
Bitmap ReadHeif(std::span<const uint8_t> data, const DecodeLimits& limits = {});

struct HeifDecodeOptions {
  // Threads libheif may decode the tiles of a grid image on (as phone
  // cameras store their photos): 1, the default, decodes on the calling
  // thread, since a run already decodes several files side by side; 0 (or less)
  // one per hardware thread.  The codec inside (libde265, dav1d, libaom)
  // keeps its own threading.  The picture is the same whatever the count.
  int threads = 1;
};
Bitmap ReadHeif(std::span<const uint8_t> data, const DecodeLimits& limits, const HeifDecodeOptions& options);

}  // namespace dravonel
