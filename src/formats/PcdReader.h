#pragma once
// Photo-CD reader: the Base resolution (768 x 512) of a Photo-CD image pack.

#include <cstdint>
#include <span>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

// Decodes the Base image of an image pack as 24 bits (512 x 768 when the pack is
// marked as rotated by 90 or 270 degrees).  Data without the image pack's
// signature gives an empty bitmap; an overview pack and a pack too short for its
// Base image throw ImageError.
Bitmap ReadPcd(std::span<const uint8_t> data, const DecodeLimits& limits = {});

}  // namespace dravonel
