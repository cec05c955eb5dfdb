#include "formats/ImageDispatch.h"

#include <array>
#include <utility>

#include "formats/GifReader.h"
#include "formats/JpegReader.h"
#include "formats/PcdReader.h"
#include "formats/PcxReader.h"
#include "formats/PngReader.h"
#include "formats/PsdReader.h"
#include "formats/PspReader.h"
#include "formats/TgaReader.h"
#include "formats/TiffReader.h"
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
constexpr std::array<Row, 14> kTable{{{".BMP", ImageKind::Bmp},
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
                                      {".PSP", ImageKind::Psp}}};

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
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

Bitmap DecodeImage(ImageKind kind, std::span<const uint8_t> data, const DecodeLimits& limits) {
  Bitmap picture;
  switch (kind) {
    case ImageKind::Bmp: picture = ReadBmp(data, limits); break;
    case ImageKind::Ico:
      picture = ReadIcoPicture(
          data, [&limits](std::span<const uint8_t> png) { return ReadPng(png, limits); }, limits);
      break;
    case ImageKind::Pcd: picture = ReadPcd(data, limits); break;
    case ImageKind::Jpeg: picture = ReadJpeg(data, limits); break;
    case ImageKind::Gif: picture = ReadGif(data, limits); break;
    case ImageKind::Tga: picture = ReadTga(data, limits); break;
    case ImageKind::Tiff: picture = ReadTiff(data, limits); break;
    case ImageKind::Pcx: picture = ReadPcx(data, limits); break;
    case ImageKind::Png: picture = ReadPng(data, limits); break;
    case ImageKind::Psd: picture = ReadPsd(data, limits); break;
    case ImageKind::Psp: picture = ReadPsp(data, limits); break;
  }
  // Readers check before they allocate; this catches one that does not yet, so
  // that no later step of the pipeline works on a picture past the limits.
  if (WorkingPictureBytes(picture.width(), picture.height(), picture.layout()) > limits.maxPictureBytes)
    throw ImageError(ImageErrorKind::TooLarge, "Bitmap too large");
  return picture;
}

std::string PathExtension(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/') break;
    if (path[i] == '.') return path.substr(i);
  }
  return {};
}

Bitmap LoadImageFile(const std::string& path, ReaderUse use, const DecodeLimits& limits) {
  const auto kind = ReaderForExtension(PathExtension(path), use);
  if (!kind) return Bitmap();
  const std::vector<uint8_t> data = ReadWholeFile(path);
  return DecodeImage(*kind, data, limits);
}

}  // namespace dravonel
