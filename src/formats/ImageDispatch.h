#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

enum class ImageKind { Bmp, Ico, Pcd, Jpeg, Gif, Tga, Tiff, Pcx, Png, Psd, Psp };

// The reader for a file extension (with its dot), compared after turning a-z
// into upper case; nothing for an extension outside the table.  Logos accept
// every kind but ICO and PCD.
enum class ReaderUse { Source, Logo };
std::optional<ImageKind> ReaderForExtension(const std::string& extension, ReaderUse use = ReaderUse::Source);

// Decodes data with the reader of `kind` under the caller's limits (the
// pipeline passes the standing ones); throws the reader's error.  An icon
// comes back drawn over white, 32 bits per pixel.
Bitmap DecodeImage(ImageKind kind, std::span<const uint8_t> data, const DecodeLimits& limits = {});

// The extension of a path (from its last "." after the last "/"), or "".
std::string PathExtension(const std::string& path);

// Reads a file with the reader its extension chooses.  An extension outside the
// table gives an empty picture; a read or decode failure throws.
Bitmap LoadImageFile(const std::string& path, ReaderUse use = ReaderUse::Source, const DecodeLimits& limits = {});

}  // namespace dravonel
