/*
 * Reads orientation, colour profile, capture time and camera model from photos through Exiv2, and
 * writes EXIF and a profile into encoded pictures. The public functions call InitExiv2 before
 * other Exiv2 work and turn exceptions into an empty result or false. Both ReadPhotoMetadata
 * overloads open an image and hand it to Read. EmbedMetadata has OutputExif prepare a cleaned copy
 * of the source's tags, lets Exiv2 rewrite the output in memory, and replaces the caller's bytes
 * as its last step.
 */
#include "formats/PhotoMetadata.h"

#include <exiv2/bmffimage.hpp>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <algorithm>
#include <limits>
#include <mutex>

namespace dravonel {
namespace {

// These settings are global to the process, so they are made once, however many threads arrive
// together. Callers run this inside their try block, because it may throw.
void InitExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Exiv2 reports damaged tags on stderr; here they only mean "no metadata".
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Needed before XMP is parsed from more than one thread.
    Exiv2::XmpParser::initialize();
    // HEIF and AVIF are BMFF containers, which Exiv2 handles only with this support switched on.
    Exiv2::enableBMFF(true);
  });
}

bool IsPhotoType(int type) {
  return type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::tiff || type == Exiv2::ImageType::png ||
         type == Exiv2::ImageType::webp || type == Exiv2::ImageType::bmff;
}

// Copies the tag's value as raw bytes. It is used for an ICC profile, which is a plain byte block,
// so no byte order is given.
std::vector<uint8_t> TagBytes(const Exiv2::Exifdatum& datum) {
  std::vector<uint8_t> bytes(datum.size());
  if (!bytes.empty()) datum.copy(bytes.data(), Exiv2::invalidByteOrder);
  return bytes;
}

// Tags that describe how a TIFF source stores its pixels (or where its
// thumbnail is): wrong for any output, whose encoder writes its own.
constexpr const char* kStructureTags[] = {
    "Exif.Image.NewSubfileType",   "Exif.Image.SubfileType",        "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",      "Exif.Image.BitsPerSample",      "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation", "Exif.Image.FillOrder", "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",  "Exif.Image.RowsPerStrip",       "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration", "Exif.Image.Predictor",       "Exif.Image.ColorMap",
    "Exif.Image.TileWidth",        "Exif.Image.TileLength",         "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",   "Exif.Image.SubIFDs",            "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",     "Exif.Image.JPEGTables",         "Exif.Image.JPEGInterchangeFormat",
    "Exif.Image.JPEGInterchangeFormatLength", "Exif.Image.YCbCrSubSampling", "Exif.Image.YCbCrPositioning",
    "Exif.Image.InterColorProfile", "Exif.Image.XMLPacket",         "Exif.Image.IPTCNAA",
    "Exif.Image.ImageResources",
};

// An ASCII tag's text without the NULs that pad it and the blanks around it.
std::string TrimmedText(std::string text) {
  // The cut at the first NUL comes before trimming, or blanks in front of the padding would
  // survive: " AB \0\0" becomes "AB". Text made only of blanks ends up empty.
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Removes every entry with this key, as a damaged or unusual file can repeat a tag. The search
// starts afresh after each removal because erasing invalidates the iterator.
void Erase(Exiv2::ExifData& exif, const char* key) {
  for (auto it = exif.findKey(Exiv2::ExifKey(key)); it != exif.end(); it = exif.findKey(Exiv2::ExifKey(key))) {
    exif.erase(it);
  }
}

Exiv2::ExifData OutputExif(std::span<const uint8_t> sourceBytes, const MetadataRequest& request) {
  // Exiv2 takes the size as a long, which has 32 bits on Windows, so larger data is turned away
  // instead of being cut by the cast.
  if (sourceBytes.empty() || sourceBytes.size() > static_cast<size_t>(std::numeric_limits<long>::max())) return {};
  Exiv2::Image::AutoPtr source = Exiv2::ImageFactory::open(sourceBytes.data(), static_cast<long>(sourceBytes.size()));
  if (!source.get() || !IsPhotoType(source->imageType())) return {};
  source->readMetadata();
  // A copy, so the edits below do not touch the source image.
  Exiv2::ExifData exif = source->exifData();
  // Without source tags nothing is added either, not even the pixel sizes; EmbedMetadata takes the
  // empty result as nothing to copy.
  if (exif.empty()) return exif;

  Exiv2::ExifThumb(exif).erase();
  for (const char* key : kStructureTags) Erase(exif, key);
  if (!request.keepGps) {
    // This tag only points to the GPS directory; the directory's own tags form the group GPSInfo
    // and are removed by the loop.
    Erase(exif, "Exif.Image.GPSTag");
    for (auto it = exif.begin(); it != exif.end();) {
      it = it->groupName() == "GPSInfo" ? exif.erase(it) : std::next(it);
    }
  }
  // The tag is reset only where the source has one. Left at 6, for example, it would make viewers
  // turn an upright picture again.
  if (request.pixelsUpright && exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end()) {
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
  }
  if (request.width > 0 && request.height > 0) {
    // Indexing adds the tag when it is missing, so the copied EXIF carries the output's size even
    // if the source named none.
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(request.width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(request.height);
  }
  return exif;
}

}  // namespace

namespace {

// Takes ownership of the opened image. An unsupported type returns the defaults, while exceptions
// from Exiv2 pass to the caller, which catches them.
PhotoMetadata Read(Exiv2::Image::AutoPtr image) {
  PhotoMetadata result;
  if (!image.get() || !IsPhotoType(image->imageType())) return result;
  image->readMetadata();

  const Exiv2::ExifData& exif = image->exifData();
  if (image->imageType() != Exiv2::ImageType::bmff) {
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // A tag without values has nothing to convert, and a value outside 1..8, such as 0 or 9,
    // leaves the default of 1.
    if (it != exif.end() && it->count() > 0) {
      const long value = it->toLong();
      if (value >= 1 && value <= 8) result.orientation = static_cast<int>(value);
    }
  }

  if (image->iccProfileDefined()) {
    const Exiv2::DataBuf* icc = image->iccProfile();
    if (icc && icc->pData_ && icc->size_ > 0) result.iccProfile.assign(icc->pData_, icc->pData_ + icc->size_);
  } else {
    // Some Exiv2 versions leave a TIFF's profile among its tags.
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
    if (it != exif.end()) result.iccProfile = TagBytes(*it);
  }
  return result;
}

}  // namespace

PhotoFacts ReadPhotoFacts(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<long>::max())) return {};
  try {
    InitExiv2();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    if (!image.get() || !IsPhotoType(image->imageType())) return {};
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    PhotoFacts facts;
    const auto date = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    // Only text tags are taken; a date or model stored with another type counts as absent.
    if (date != exif.end() && date->typeId() == Exiv2::asciiString) facts.captureTime = ParseExifDateTime(date->toString());
    const auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
    if (model != exif.end() && model->typeId() == Exiv2::asciiString) facts.camera = TrimmedText(model->toString());
    return facts;
  } catch (...) {
    // The facts gathered so far are dropped too: if reading the model throws, a date already found
    // is not returned.
    return PhotoFacts{};
  }
}

PhotoMetadata ReadPhotoMetadata(const std::string& path) {
  try {
    InitExiv2();
    return Read(Exiv2::ImageFactory::open(path));
  } catch (...) {
    return PhotoMetadata{};
  }
}

PhotoMetadata ReadPhotoMetadata(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<long>::max())) return {};
  try {
    InitExiv2();
    return Read(Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())));
  } catch (...) {
    return PhotoMetadata{};
  }
}

bool EmbedMetadata(std::vector<uint8_t>& encoded, std::span<const uint8_t> source, const MetadataRequest& request) {
  if (encoded.empty() || (!request.copyExif && request.iccProfile.empty())) return false;
  try {
    InitExiv2();
    Exiv2::ExifData exif;
    if (request.copyExif) exif = OutputExif(source, request);
    // Checked again because the source may have had no usable tags; the output is then not
    // rewritten for nothing.
    if (exif.empty() && request.iccProfile.empty()) return false;

    Exiv2::Image::AutoPtr output =
        Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
    if (!output.get()) return false;
    const int type = output->imageType();
    if (type != Exiv2::ImageType::jpeg && type != Exiv2::ImageType::png && type != Exiv2::ImageType::tiff) return false;
    // Existing metadata is read first, so that writing keeps what the encoder stored and the calls
    // below do not replace.
    output->readMetadata();
    if (!exif.empty()) output->setExifData(exif);
    if (!request.iccProfile.empty()) {
      Exiv2::DataBuf icc(request.iccProfile.data(), static_cast<long>(request.iccProfile.size()));
      // With this test on, Exiv2 throws for a profile whose length disagrees with the size in its
      // own header, and the call ends with false.
      output->setIccProfile(icc, /*bTestValid=*/true);
    }
    output->writeMetadata();

    Exiv2::BasicIo& io = output->io();
    // Opening again puts the position at the start, so the read covers the whole rewritten file.
    if (io.open() != 0) return false;
    const long size = static_cast<long>(io.size());
    Exiv2::DataBuf bytes = io.read(size);
    io.close();
    if (bytes.size_ != size || size <= 0) return false;
    // The caller's vector changes only here, after a complete read into a separate buffer, so the
    // failures above leave it untouched.
    encoded.assign(bytes.pData_, bytes.pData_ + bytes.size_);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace dravonel
