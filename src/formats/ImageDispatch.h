#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"

namespace dravonel {

enum class ImageKind { Bmp, Ico, Pcd, Jpeg, Gif, Tga, Tiff, Pcx, Png, Psd, Psp, Webp, Heif, Avif, Jxl };

// The reader for a file extension (with its dot), compared after turning a-z
// into upper case; nothing for an extension outside the table.  Logos accept
// every kind but ICO and PCD.
enum class ReaderUse { Source, Logo };
std::optional<ImageKind> ReaderForExtension(const std::string& extension, ReaderUse use = ReaderUse::Source);

// Decodes data with the reader of `kind` under the caller's limits (the
// pipeline passes the standing ones); throws the reader's error.  An icon
// comes back drawn over white, 32 bits per pixel.  Whatever our own reader
// decodes is returned as it is.  When it refuses the data or leaves the
// picture empty, a TIFF goes to libtiff, and then data that starts with
// another format's signature goes to that format's reader; if none of them
// decodes it, our reader's refusal (or empty picture) stands.
//
// `warning`, when given, receives the first warning of the reader whose
// picture is returned: the decoder's own text when it decoded a damaged file
// as far as it goes (cut short, a missing end marker, a tag's values past the
// end of the file), "" for a whole file, a refusal or an empty picture.
Bitmap DecodeImage(ImageKind kind, std::span<const uint8_t> data, const DecodeLimits& limits = {},
                   std::string* warning = nullptr);

// Choices of the readers that have them; the others ignore them.
struct DecodeOptions {
  // 1, 2, 4 or 8: a JPEG (JpegDecodeOptions) or a still WebP
  // (WebpDecodeOptions) comes out at 1/n of its stored size, rounded up.
  // Pick it with JpegShrinkDenominator; every other picture comes at full
  // size, so the caller goes by the size it gets.
  int scaleDenominator = 1;
  // Threads a JPEG XL or HEIF/AVIF decode may use (JxlDecodeOptions,
  // HeifDecodeOptions): 1 decodes on the calling thread.
  int threads = 1;
};
Bitmap DecodeImage(ImageKind kind, std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning,
                   const DecodeOptions& options);

// True for the kinds whose reader already turns the picture upright by the
// format's own orientation (HEIF/AVIF irot/imir, the JPEG XL header): an EXIF
// orientation tag in such a file describes the stored picture and must not be
// applied again.
bool ReaderAppliesOrientation(ImageKind kind);

// Every extension (with its dot, upper case) a source or logo may have, in the
// order of the picker's "all supported" line: the original fourteen first,
// then WEBP, HEIC, HEIF, AVIF, JXL.  Logos leave out ICO and PCD.
std::vector<std::string> SupportedInputExtensions(ReaderUse use = ReaderUse::Source);

// The picker lines of the inputs beyond the original ones, in picker order:
// a label to follow "Файлы " and its extensions.
struct InputFileType {
  std::string label;
  std::vector<std::string> extensions;
};
std::vector<InputFileType> AddedInputFileTypes();

// The extension of a path (from its last "." after the last "/"), or "".
std::string PathExtension(const std::string& path);

// Reads a file with the reader its extension chooses.  An extension outside the
// table gives an empty picture; a read or decode failure throws.  `warning` as
// for DecodeImage.
Bitmap LoadImageFile(const std::string& path, ReaderUse use = ReaderUse::Source, const DecodeLimits& limits = {},
                     std::string* warning = nullptr);

}  // namespace dravonel
