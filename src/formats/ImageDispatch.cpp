#include "formats/ImageDispatch.h"

#include <array>
#include <exception>
#include <utility>

#include "formats/ContentSniffer.h"
#include "formats/GifReader.h"
#include "formats/HeifReader.h"
#include "formats/JpegReader.h"
#include "formats/JxlReader.h"
#include "formats/LibTiffReader.h"
#include "formats/PcdReader.h"
#include "formats/PcxReader.h"
#include "formats/PngReader.h"
#include "formats/PsdReader.h"
#include "formats/PspReader.h"
#include "formats/TgaReader.h"
#include "formats/TiffReader.h"
#include "formats/WebpReader.h"
#include "platform/BmpCodec.h"
#include "platform/FileIO.h"
#include "platform/IcoCodec.h"
#include "platform/ImageError.h"

namespace dravonel {

namespace {

struct Row {
  const char* extension;
  ImageKind kind;
};

// Tested in this order, each against the whole extension.
constexpr std::array<Row, 19> kTable{{{".BMP", ImageKind::Bmp},
                                      {".ICO", ImageKind::Ico},
                                      {".PCD", ImageKind::Pcd},
                                      {".JPG", ImageKind::Jpeg},
                                      {".JPEG", ImageKind::Jpeg},
                                      {".GIF", ImageKind::Gif},
                                      {".TGA", ImageKind::Tga},
                                      {".TIF", ImageKind::Tiff},
                                      {".TIFF", ImageKind::Tiff},
                                      {".PCX", ImageKind::Pcx},
                                      {".PNG", ImageKind::Png},
                                      {".PSD", ImageKind::Psd},
                                      {".PDD", ImageKind::Psd},
                                      {".PSP", ImageKind::Psp},
                                      {".WEBP", ImageKind::Webp},
                                      {".HEIC", ImageKind::Heif},
                                      {".HEIF", ImageKind::Heif},
                                      {".AVIF", ImageKind::Avif},
                                      {".JXL", ImageKind::Jxl}}};

// The source picker's "all supported" line.
constexpr std::array<const char*, 19> kPickerOrder{".BMP", ".JPG",  ".JPEG", ".GIF",  ".TGA",  ".TIF", ".TIFF",
                                                   ".PCX", ".PNG",  ".PSD",  ".PSP",  ".PDD",  ".PCD", ".ICO",
                                                   ".WEBP", ".HEIC", ".HEIF", ".AVIF", ".JXL"};

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

Bitmap DecodeWithReader(ImageKind kind, std::span<const uint8_t> data, const DecodeLimits& limits,
                        std::string* warning, const DecodeOptions& options) {
  Bitmap picture;
  switch (kind) {
    case ImageKind::Bmp: picture = ReadBmp(data, limits, warning); break;
    case ImageKind::Ico:
      picture = ReadIcoPicture(
          data, [&limits, warning](std::span<const uint8_t> png) { return ReadPng(png, limits, warning); }, limits);
      break;
    case ImageKind::Pcd: picture = ReadPcd(data, limits); break;
    case ImageKind::Jpeg:
      picture = ReadJpeg(data, limits, {}, warning, {.scaleDenominator = options.scaleDenominator});
      break;
    case ImageKind::Gif: picture = ReadGif(data, limits, warning); break;
    case ImageKind::Tga: picture = ReadTga(data, limits); break;
    case ImageKind::Tiff: picture = ReadTiff(data, limits, warning); break;
    case ImageKind::Pcx: picture = ReadPcx(data, limits); break;
    case ImageKind::Png: picture = ReadPng(data, limits, warning); break;
    case ImageKind::Psd: picture = ReadPsd(data, limits); break;
    case ImageKind::Psp: picture = ReadPsp(data, limits); break;
    case ImageKind::Webp: picture = ReadWebp(data, limits, {.scaleDenominator = options.scaleDenominator}); break;
    case ImageKind::Heif:
    case ImageKind::Avif: picture = ReadHeif(data, limits, {.threads = options.threads}); break;
    case ImageKind::Jxl: picture = ReadJxl(data, limits, {.threads = options.threads}); break;
  }
  // Readers check before they allocate; this catches one that does not yet, so
  // that no later step of the pipeline works on a picture past the limits.
  if (WorkingPictureBytes(picture.width(), picture.height(), picture.layout()) > limits.maxPictureBytes)
    throw ImageError(ImageErrorKind::TooLarge, "Bitmap too large");
  return picture;
}

bool SameReader(ImageKind a, ImageKind b) {
  const auto heif = [](ImageKind k) { return k == ImageKind::Heif || k == ImageKind::Avif; };
  return a == b || (heif(a) && heif(b));
}

}  // namespace

std::optional<ImageKind> ReaderForExtension(const std::string& extension, ReaderUse use) {
  const std::string upper = UpperAscii(extension);
  for (const Row& row : kTable) {
    if (upper != row.extension) continue;
    if (use == ReaderUse::Logo && (row.kind == ImageKind::Ico || row.kind == ImageKind::Pcd)) return std::nullopt;
    return row.kind;
  }
  return std::nullopt;
}

Bitmap DecodeImage(ImageKind kind, std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning) {
  return DecodeImage(kind, data, limits, warning, {});
}

Bitmap DecodeImage(ImageKind kind, std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning,
                   const DecodeOptions& options) {
  // Each reader tried notes its own warnings; only those of the reader whose
  // picture is returned reach the caller.
  if (warning != nullptr) warning->clear();
  std::string noted;
  const auto done = [&](Bitmap picture) {
    if (warning != nullptr) *warning = picture.empty() ? std::string() : std::move(noted);
    return picture;
  };
  std::exception_ptr refusal;
  Bitmap picture;
  try {
    picture = DecodeWithReader(kind, data, limits, &noted, options);
  } catch (const ImageError&) {
    refusal = std::current_exception();
  } catch (const BitmapTooLarge&) {
    refusal = std::current_exception();
  }
  if (!picture.empty()) return done(std::move(picture));

  if (kind == ImageKind::Tiff) {
    try {
      noted.clear();
      picture = ReadTiffWithLibtiff(data, limits, &noted);
      if (!picture.empty()) return done(std::move(picture));
    } catch (const ImageError&) {
      // Our reader's refusal says more; an empty picture from it gets libtiff's.
      if (!refusal) refusal = std::current_exception();
    }
  }
  // A file named after another format: the sniffed kind is tried once (it
  // sniffs to itself, so this goes no deeper).
  const auto sniffed = SniffImageKind(data);
  if (sniffed && !SameReader(*sniffed, kind)) {
    try {
      noted.clear();
      Bitmap other = DecodeImage(*sniffed, data, limits, &noted, options);
      if (!other.empty()) return done(std::move(other));
    } catch (const ImageError&) {
    } catch (const BitmapTooLarge&) {
    }
  }
  if (refusal) std::rethrow_exception(refusal);
  return done(std::move(picture));
}

bool ReaderAppliesOrientation(ImageKind kind) {
  return kind == ImageKind::Heif || kind == ImageKind::Avif || kind == ImageKind::Jxl;
}

std::vector<std::string> SupportedInputExtensions(ReaderUse use) {
  std::vector<std::string> out;
  for (const char* extension : kPickerOrder) {
    if (ReaderForExtension(extension, use)) out.emplace_back(extension);
  }
  return out;
}

std::vector<InputFileType> AddedInputFileTypes() {
  return {{"WEBP", {".WEBP"}}, {"HEIC, HEIF", {".HEIC", ".HEIF"}}, {"AVIF", {".AVIF"}}, {"JXL", {".JXL"}}};
}

std::string PathExtension(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/') break;
    if (path[i] == '.') return path.substr(i);
  }
  return {};
}

Bitmap LoadImageFile(const std::string& path, ReaderUse use, const DecodeLimits& limits, std::string* warning) {
  if (warning != nullptr) warning->clear();
  const auto kind = ReaderForExtension(PathExtension(path), use);
  if (!kind) return Bitmap();
  const std::vector<uint8_t> data = ReadWholeFile(path);
  return DecodeImage(*kind, data, limits, warning);
}

}  // namespace dravonel
