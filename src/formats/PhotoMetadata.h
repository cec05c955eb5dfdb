#pragma once
// What a photo says about itself beyond its pixels (EXIF orientation, ICC
// profile, EXIF tags), read and written with Exiv2.
//
// Metadata never decides whether a picture can be used: every failure (a file
// Exiv2 does not know, damaged tags, an exception of any kind) just means
// "no metadata", and a failed write leaves the output as it was.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/CalendarTime.h"

namespace dravonel {

struct PhotoMetadata {
  // EXIF orientation 1..8; 1 when absent or damaged, and for HEIF/AVIF, whose
  // decoder already shows the picture upright.
  int orientation = 1;
  // The embedded ICC profile, empty when there is none.
  std::vector<uint8_t> iccProfile;
};

// Reads the orientation and ICC profile of a JPEG, TIFF, PNG (eXIf, iCCP),
// WebP, HEIF or AVIF file, recognised by its content; other files, and any
// file Exiv2 cannot parse, give the empty result.  Never throws.
PhotoMetadata ReadPhotoMetadata(const std::string& path);
// The same for a file already in memory.
PhotoMetadata ReadPhotoMetadata(std::span<const uint8_t> bytes);

// What a photo's EXIF says about when and with what it was taken.
struct PhotoFacts {
  // DateTimeOriginal, when present and a real date.
  std::optional<CalendarTime> captureTime;
  // Model without surrounding blanks; empty when absent.
  std::string camera;
};

// Reads the capture time and camera model of a file in memory, in the formats
// ReadPhotoMetadata knows; anything missing or damaged is left empty.  Never throws.
PhotoFacts ReadPhotoFacts(std::span<const uint8_t> bytes);

// What EmbedMetadata puts into an output.
struct MetadataRequest {
  bool copyExif = false;        // the source's EXIF tags
  bool keepGps = false;         // with copyExif: its GPS tags too
  bool pixelsUpright = true;    // the picture was turned upright: orientation tag 1
  int width = 0, height = 0;    // the output's pixel size, for the EXIF size tags
  std::vector<uint8_t> iccProfile;  // embedded when not empty
};

// Adds metadata to an encoded JPEG, PNG or TIFF output held in memory.  The
// source (the file's bytes as read for its picture) gives its EXIF is copied with its embedded thumbnail, the picture-structure
// tags of a TIFF source and (unless asked) the GPS tags left out, the
// orientation reset when the pixels were turned upright, and the pixel sizes
// set to the output's.  Returns false and leaves `encoded` as it was when
// there is nothing to add or anything fails.  Never throws.
bool EmbedMetadata(std::vector<uint8_t>& encoded, std::span<const uint8_t> source, const MetadataRequest& request);

}  // namespace dravonel
