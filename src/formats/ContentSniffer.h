#pragma once
// Recognises a picture file by its opening bytes, for files whose extension
// names another format.

#include <cstdint>
#include <optional>
#include <span>

#include "formats/ImageDispatch.h"

namespace dravonel {

// The kind whose signature the data starts with, or nothing.  Only formats
// with a signature that ordinary files of other kinds cannot start with are
// recognised: BMP, JPEG, GIF, TIFF, PNG, PSD, PSP, WebP, HEIF, AVIF, JPEG XL.
// TGA, PCX, ICO and PCD are never guessed.
std::optional<ImageKind> SniffImageKind(std::span<const uint8_t> data);

}  // namespace dravonel
