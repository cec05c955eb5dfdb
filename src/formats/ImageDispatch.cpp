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

Bitmap DecodeImage(ImageKind kind, std::span<const uint8_t> data) {
  switch (kind) {
    case ImageKind::Bmp: return ReadBmp(data);
    case ImageKind::Ico: return ReadIcoPicture(data, [](std::span<const uint8_t> png) { return ReadPng(png); });
    case ImageKind::Pcd: return ReadPcd(data);
    case ImageKind::Jpeg: return ReadJpeg(data);
    case ImageKind::Gif: return ReadGif(data);
    case ImageKind::Tga: return ReadTga(data);
    case ImageKind::Tiff: return ReadTiff(data);
    case ImageKind::Pcx: return ReadPcx(data);
    case ImageKind::Png: return ReadPng(data);
    case ImageKind::Psd: return ReadPsd(data);
    case ImageKind::Psp: return ReadPsp(data);
  }
  return Bitmap();
}

std::string PathExtension(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/') break;
    if (path[i] == '.') return path.substr(i);
  }
  return {};
}

Bitmap LoadImageFile(const std::string& path, ReaderUse use) {
  const auto kind = ReaderForExtension(PathExtension(path), use);
  if (!kind) return Bitmap();
  const std::vector<uint8_t> data = ReadWholeFile(path);
  return DecodeImage(*kind, data);
}

}  // namespace dravonel
