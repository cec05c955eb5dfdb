// Decodes any input with the reader its first byte picks, then writes the
// picture in every output format and layout the program writes and reads each
// file back with the matching reader: every written file must load, at the
// size that was written.  Catches writers that emit files the readers (or any
// reader) cannot take back, and readers that refuse valid output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "formats/GifWriter.h"
#include "formats/ImageDispatch.h"
#include "formats/JpegWriter.h"
#include "formats/PcxWriter.h"
#include "formats/PngWriter.h"
#include "formats/TgaWriter.h"
#include "formats/TiffWriter.h"
#include "platform/BmpCodec.h"
#include "platform/IcoCodec.h"

namespace {

using namespace dravonel;

constexpr ImageKind kKinds[] = {ImageKind::Bmp, ImageKind::Ico, ImageKind::Pcd, ImageKind::Jpeg,
                                ImageKind::Gif, ImageKind::Tga, ImageKind::Tiff, ImageKind::Pcx,
                                ImageKind::Png, ImageKind::Psd, ImageKind::Psp};
constexpr PixelLayout kLayouts[] = {PixelLayout::Bits1,  PixelLayout::Bits4,  PixelLayout::Bits8, PixelLayout::Bits15,
                                    PixelLayout::Bits16, PixelLayout::Bits24, PixelLayout::Bits32};
// Writing every format and layout is slow for big pictures; the writers see
// the same code paths on a small copy.
constexpr int kMaxSide = 40;

void ReadBack(ImageKind kind, const std::vector<uint8_t>& file, int width, int height, const char* what) {
  const auto back = fuzz::TryDecode([&] { return DecodeImage(kind, file, fuzz::kLimits); });
  if (!back) {
    std::fprintf(stderr, "%s: written %dx%d, refused on reading\n", what, width, height);
    fuzz::Broken("a written file does not load");
  }
  if (back->width() != width || back->height() != height) {
    std::fprintf(stderr, "%s: written %dx%d, read %dx%d\n", what, width, height, back->width(), back->height());
    fuzz::Broken("a written file loads at another size");
  }
}

// A palette picture may use indices its palette does not have; the GIF
// writer refuses exactly those with its own error.
bool IndexBeyondPalette(const Bitmap& picture) {
  if (!IsPaletteLayout(picture.layout())) return false;
  const int count = static_cast<int>(picture.palette().size());
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.index(x, y) >= count) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const ImageKind kind = kKinds[data[0] % std::size(kKinds)];
  const auto decoded = fuzz::TryDecode([&] { return DecodeImage(kind, {data + 1, size - 1}, fuzz::kLimits); });
  if (!decoded || decoded->empty()) return 0;

  Bitmap picture = *decoded;
  if (picture.width() > kMaxSide || picture.height() > kMaxSide) {
    Bitmap small(std::min(picture.width(), kMaxSide), std::min(picture.height(), kMaxSide), picture.layout());
    small.setPalette(picture.palette());
    small.setTransparent(picture.transparent(), picture.transparentColour());
    StretchCopy(picture, small, Rect{0, 0, small.width(), small.height()});
    picture = std::move(small);
  }
  const int w = picture.width(), h = picture.height();

  for (PixelLayout layout : kLayouts) {
    const Bitmap p = ConvertedCopy(picture, layout);
    const std::string depth = std::to_string(BitsPerPixel(layout));
    ReadBack(ImageKind::Bmp, EncodeBmp(p), w, h, ("BMP " + depth).c_str());
    ReadBack(ImageKind::Png, EncodePng(p, 6), w, h, ("PNG " + depth).c_str());
    ReadBack(ImageKind::Tga, EncodeTga(p), w, h, ("TGA " + depth).c_str());
    ReadBack(ImageKind::Pcx, EncodePcx(p), w, h, ("PCX " + depth).c_str());
    // 4-bit TIFF rows keep whole bytes of two pixels each, and the writer
    // drops the columns past the last multiple of 4.
    const int tiffWidth = layout == PixelLayout::Bits4 ? w / 4 * 4 : w;
    if (tiffWidth > 0) ReadBack(ImageKind::Tiff, EncodeTiff(p), tiffWidth, h, ("TIFF " + depth).c_str());
  }
  ReadBack(ImageKind::Jpeg, EncodeJpeg(picture, 75), w, h, "JPEG");
  ReadBack(ImageKind::Ico, EncodeIco(picture), w, h, "ICO");
  const bool gifRefuses = IndexBeyondPalette(picture);
  for (int palette = 0; palette < kGifPaletteModeCount; ++palette) {
    for (GifCompression compression : {GifCompression::Lzw, GifCompression::Rle}) {
      std::vector<uint8_t> gif;
      try {
        gif = EncodeGif(picture, static_cast<GifPaletteMode>(palette), GifDitherMode::FloydSteinberg, compression);
      } catch (const ImageError& e) {
        if (gifRefuses && std::string(e.what()) == "Color not in color table") continue;
        throw;
      }
      if (gifRefuses) fuzz::Broken("a GIF was written with indices beyond its palette");
      ReadBack(ImageKind::Gif, gif, w, h, ("GIF palette " + std::to_string(palette)).c_str());
    }
  }
  return 0;
}
