// Damaged files that the decoders take as far as they go: the picture comes as
// before, and the decoder's first warning comes with it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "formats/ImageDispatch.h"
#include "formats/JpegWriter.h"
#include "formats/PngWriter.h"
#include "formats/SampleFileWriters.h"
#include "formats/TiffWriter.h"
#include "formats/WriterTestSupport.h"
#include "platform/ImageError.h"
#include "support/InkJpeg.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

using Bytes = std::vector<uint8_t>;

// An RGB TIFF written by libtiff, LZW strips of 8 rows or uncompressed
// 16 x 16 tiles, with a Software field: like most writers, libtiff puts such
// values after the directory, at the end of the file.
Bytes LibtiffFile(const Bitmap& picture, bool tiled) {
  TempDir tmp;
  const std::string path = (tmp / "t.tif").string();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  const int w = picture.width(), h = picture.height();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "Dravonel test");
  const auto rgb = [&](int x, int y, int c) -> uint8_t {
    if (x >= w || y >= h) return 0;
    const Rgb p = picture.pixel(x, y);
    return c == 0 ? p.r : c == 1 ? p.g : p.b;
  };
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    Bytes tile(16 * 16 * 3);
    for (int ty = 0; ty < h; ty += 16) {
      for (int tx = 0; tx < w; tx += 16) {
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) tile[(y * 16 + x) * 3 + c] = rgb(tx + x, ty + y, c);
        TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0);
      }
    }
  } else {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    Bytes row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = rgb(x, y, c);
      TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
  }
  TIFFClose(tif);
  return ReadFileBytes(path);
}

// Two frames: a small first one (4-colour noise) and a second one with its
// own 256 colours, twice its size, so that half the file ends inside it.
Bytes TwoFrameGif() {
  const int w = 48, h = 32;
  GifFrame first{0, 0, w, h, {}, false, NoiseBytes(w * h, 3, 4)};
  GifFrame second{0, 0, w, h, NoisePalette(256, 5), false, NoiseBytes(w * h, 7)};
  return BuildGif(w, h, NoisePalette(4, 9), {first, second});
}

Bytes Prefix(const Bytes& file, size_t size) { return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(size)); }

TEST(DamagedFiles, DecodeAsBeforeWithTheDecodersFirstWarning) {
  const Bitmap photo = writer_test::SamplePicture(160, 120, PixelLayout::Bits24, 11);
  const Bytes jpeg = EncodeJpeg(photo, 90);
  const Bytes progressive = test::WriteJpegWith(photo, false, true);
  const Bytes gif = TwoFrameGif();
  const Bytes tiff = EncodeTiff(photo);
  const Bytes lzw = LibtiffFile(photo, false);
  const Bytes tiled = LibtiffFile(photo, true);
  const Bytes png = EncodePng(photo, 6);
  constexpr size_t kIendChunk = 12;
  const std::string lostSoftware = "TIFFFetchNormalTag: IO error during reading of \"Software\"; tag ignored";
  struct Case {
    const char* name;
    ImageKind kind;
    const Bytes& whole;
    size_t kept;
    std::string warning;
    bool lossless;  // the damage spares the picture: it is the whole file's
  } cases[] = {
      {"the first 10 % of a JPEG", ImageKind::Jpeg, jpeg, jpeg.size() / 10, "Premature end of JPEG file", false},
      {"a progressive JPEG cut at half", ImageKind::Jpeg, progressive, progressive.size() / 2,
       "Premature end of JPEG file", false},
      {"a JPEG without its end marker", ImageKind::Jpeg, jpeg, jpeg.size() - 2, "Premature end of JPEG file", true},
      {"a GIF cut at half, in its second frame", ImageKind::Gif, gif, gif.size() / 2, "Premature end of GIF file",
       true},
      {"a GIF without its trailer", ImageKind::Gif, gif, gif.size() - 1, "GIF file ends without its trailer", true},
      {"a TIFF missing its last byte", ImageKind::Tiff, tiff, tiff.size() - 1,
       "The TIFF file ends inside its directory", true},
      {"an LZW TIFF missing its last byte", ImageKind::Tiff, lzw, lzw.size() - 1, lostSoftware, true},
      {"a tiled TIFF missing its last byte", ImageKind::Tiff, tiled, tiled.size() - 1, lostSoftware, true},
      {"a PNG without its IEND chunk", ImageKind::Png, png, png.size() - kIendChunk,
       "PNG file ends without its IEND chunk.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string warning = "left from before";
    const Bitmap whole = DecodeImage(c.kind, c.whole, {}, &warning);
    EXPECT_EQ(warning, "");
    const Bytes cut = Prefix(c.whole, c.kept);
    const Bitmap damaged = DecodeImage(c.kind, cut, {}, &warning);
    EXPECT_EQ(warning, c.warning);
    // Asking for the warning changes nothing of the picture.
    EXPECT_TRUE(SamePixels(DecodeImage(c.kind, cut), damaged));
    EXPECT_EQ(damaged.width(), whole.width());
    EXPECT_EQ(damaged.height(), whole.height());
    if (c.lossless) {
      EXPECT_TRUE(SamePixels(whole, damaged));
    }
  }

  // A refused file leaves no warning behind.
  std::string warning = "left from before";
  EXPECT_THROW(DecodeImage(ImageKind::Jpeg, Prefix(jpeg, 40), {}, &warning), ImageError);
  EXPECT_EQ(warning, "");

  // Loading by path (logos) gives it too.
  TempDir tmp;
  WriteFileBytes(tmp / "cut.jpg", Prefix(jpeg, jpeg.size() / 2));
  EXPECT_FALSE(LoadImageFile((tmp / "cut.jpg").string(), ReaderUse::Logo, {}, &warning).empty());
  EXPECT_EQ(warning, "Premature end of JPEG file");
}

}  // namespace
}  // namespace dravonel::test
