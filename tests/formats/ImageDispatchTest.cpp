#include "formats/ImageDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/ContentSniffer.h"
#include "formats/JpegReader.h"
#include "formats/JpegWriter.h"
#include "formats/PngWriter.h"
#include "formats/TiffWriter.h"
#include "platform/BmpCodec.h"
#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

TEST(ImageDispatch, ExtensionsChooseTheReaderWhateverTheirCase) {
  struct Case {
    const char* ext;
    std::optional<ImageKind> source;
    std::optional<ImageKind> logo;
  } cases[] = {
      {".JPEG", ImageKind::Jpeg, ImageKind::Jpeg}, {".jpeg", ImageKind::Jpeg, ImageKind::Jpeg},
      {".Jpg", ImageKind::Jpeg, ImageKind::Jpeg},  {".jpe", std::nullopt, std::nullopt},
      {".jfif", std::nullopt, std::nullopt},       {".Png", ImageKind::Png, ImageKind::Png},
      {".ico", ImageKind::Ico, std::nullopt},      {".PCD", ImageKind::Pcd, std::nullopt},
      {".pdd", ImageKind::Psd, ImageKind::Psd},    {".tiff", ImageKind::Tiff, ImageKind::Tiff},
      {".webp", ImageKind::Webp, ImageKind::Webp}, {".Heic", ImageKind::Heif, ImageKind::Heif},
      {".HEIF", ImageKind::Heif, ImageKind::Heif}, {".avif", ImageKind::Avif, ImageKind::Avif},
      {".jxl", ImageKind::Jxl, ImageKind::Jxl},    {".jpegxl", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReaderForExtension(c.ext, ReaderUse::Source), c.source) << c.ext;
    EXPECT_EQ(ReaderForExtension(c.ext, ReaderUse::Logo), c.logo) << c.ext;
  }
  EXPECT_EQ(PathExtension("/a.b/photo"), "");
  EXPECT_EQ(PathExtension("/a/my.photo.JPG"), ".JPG");
}

// A scale reaches the JPEG reader, also when the file's content overrules
// its name; a reader without scaling gives its picture whole.
TEST(ImageDispatch, ScaleReachesTheReadersThatHaveIt) {
  Bitmap b(37, 21, PixelLayout::Bits24);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) b.setPixel(x, y, Rgb{static_cast<uint8_t>(6 * x), static_cast<uint8_t>(12 * y), 90});
  const std::vector<uint8_t> jpeg = EncodeJpeg(b, 90);
  const JpegFrameSize frame = ReadJpegFrameSize(jpeg);
  EXPECT_EQ(frame.width, 37);
  EXPECT_EQ(frame.height, 21);
  const DecodeOptions quarter{.scaleDenominator = 4};
  const Bitmap scaled = ReadJpeg(jpeg, {}, {}, nullptr, {.scaleDenominator = 4});
  EXPECT_EQ(scaled.width(), 10);
  EXPECT_EQ(scaled.height(), 6);
  for (ImageKind kind : {ImageKind::Jpeg, ImageKind::Png}) {
    EXPECT_TRUE(SamePixels(scaled, DecodeImage(kind, jpeg, {}, nullptr, quarter)));
  }
  EXPECT_TRUE(SamePixels(b, DecodeImage(ImageKind::Png, EncodePng(b, 6), {}, nullptr, quarter)));
  EXPECT_THROW(ReadJpegFrameSize(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30)), ImageError);
}

TEST(ImageDispatch, AFileRefusedByItsExtensionsReaderIsReadByItsContent) {
  TempDir tmp;
  Bitmap b(6, 5, PixelLayout::Bits24);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) b.setPixel(x, y, Rgb{static_cast<uint8_t>(40 * x), static_cast<uint8_t>(50 * y), 90});
  const std::vector<uint8_t> jpeg = EncodeJpeg(b, 90);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"photo.png", jpeg},                      // the PNG reader refuses it
      {"photo.pcx", jpeg},                      // the PCX reader leaves it empty
      {"photo.tif", jpeg},                      // neither our TIFF reader nor libtiff reads it
      {"photo.jpg", EncodePng(b, 6)},           // and the other way round
      {"photo.gif", EncodeTiff(b)},
      {"photo.webp", EncodeBmp(b)},
  };
  for (const auto& c : cases) {
    WriteFileBytes(tmp / c.name, c.bytes);
    const Bitmap expected = c.bytes == jpeg ? ReadJpeg(jpeg) : b;
    EXPECT_TRUE(SamePixels(expected, LoadImageFile((tmp / c.name).string()))) << c.name;
  }

  // Content the sniffer does not know keeps the extension reader's refusal.
  WriteFileBytes(tmp / "noise.png", std::vector<uint8_t>(64, 0x37));
  try {
    LoadImageFile((tmp / "noise.png").string());
    ADD_FAILURE() << "noise decoded";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected PNG image format.");
  }
  // A known signature over damaged data keeps it too.
  std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + 20);
  WriteFileBytes(tmp / "cut.png", cutJpeg);
  try {
    LoadImageFile((tmp / "cut.png").string());
    ADD_FAILURE() << "a cut JPEG decoded";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected PNG image format.");
  }
  // The extension still decides whether a file is read at all.
  WriteFileBytes(tmp / "photo.xyz", jpeg);
  EXPECT_TRUE(LoadImageFile((tmp / "photo.xyz").string()).empty());
  EXPECT_THROW(LoadImageFile((tmp / "missing.jpg").string()), ImageError);
}

TEST(ImageDispatch, SniffsOnlyStrongSignatures) {
  const auto sniff = [](std::string bytes) {
    bytes.resize(std::max<size_t>(bytes.size(), 32), '\0');
    return SniffImageKind(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  };
  using K = ImageKind;
  const std::pair<std::string, std::optional<ImageKind>> cases[] = {
      {"\x89PNG\r\n\x1a\n", K::Png},
      {"\xFF\xD8\xFF\xE0", K::Jpeg},
      {"GIF89a", K::Gif},
      {std::string("MM\0*", 4), K::Tiff},
      {std::string("II*\0", 4), K::Tiff},
      {"8BPS", K::Psd},
      {"paint shop pro image file", K::Psp},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), K::Webp},
      {std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), K::Heif},
      {std::string("\0\0\0\x1C" "ftypavis\0\0\0\0avifavismsf1", 28), K::Avif},
      {std::string("\0\0\0\x14" "ftypmif1\0\0\0\0avif", 20), K::Avif},
      {std::string("\0\0\0\x14" "ftypisom\0\0\0\0mp41", 20), std::nullopt},  // a video
      {"\xFF\x0A", K::Jxl},
      {std::string("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12), K::Jxl},
      {"BM", K::Bmp},
      {"\x0A\x05\x01\x08", std::nullopt},  // PCX: no signature worth the name
      {std::string("\0\0\x01\0\x01\0", 6), std::nullopt},  // ICO
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
  };
  for (const auto& [bytes, kind] : cases) EXPECT_EQ(sniff(bytes), kind) << bytes;
  EXPECT_EQ(SniffImageKind({}), std::nullopt);
}

TEST(ImageDispatch, ListsEveryInputInPickerOrder) {
  const std::vector<std::string> source = SupportedInputExtensions(ReaderUse::Source);
  const std::vector<std::string> expected = {".BMP", ".JPG", ".JPEG", ".GIF", ".TGA",  ".TIF",  ".TIFF",
                                             ".PCX", ".PNG", ".PSD",  ".PSP", ".PDD",  ".PCD",  ".ICO",
                                             ".WEBP", ".HEIC", ".HEIF", ".AVIF", ".JXL"};
  EXPECT_EQ(source, expected);
  for (const std::string& ext : source) EXPECT_TRUE(ReaderForExtension(ext)) << ext;
  std::vector<std::string> logo = expected;
  std::erase(logo, ".PCD");
  std::erase(logo, ".ICO");
  EXPECT_EQ(SupportedInputExtensions(ReaderUse::Logo), logo);
  // The added picker lines cover exactly the added extensions.
  std::vector<std::string> added;
  for (const InputFileType& type : AddedInputFileTypes()) added.insert(added.end(), type.extensions.begin(), type.extensions.end());
  EXPECT_EQ(added, std::vector<std::string>(expected.begin() + 14, expected.end()));
}

TEST(ImageDispatch, PngStoredIconsDecodeThroughThePngReader) {
  DRAVONEL_REQUIRE_TESTDATA("ico/png_rgb8.ico");
  for (const char* name : {"png_rgb8.ico", "png_l8.ico", "png-32bpp-alpha.ico"}) {
    const Bitmap b = LoadImageFile((TestDataDir() / "ico" / name).string());
    EXPECT_FALSE(b.empty()) << name;
    EXPECT_EQ(b.layout(), PixelLayout::Bits32) << name;
  }
}

}  // namespace
}  // namespace dravonel::test
