#include "formats/ImageDispatch.h"

#include <gtest/gtest.h>

#include "formats/JpegWriter.h"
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
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReaderForExtension(c.ext, ReaderUse::Source), c.source) << c.ext;
    EXPECT_EQ(ReaderForExtension(c.ext, ReaderUse::Logo), c.logo) << c.ext;
  }
  EXPECT_EQ(PathExtension("/a.b/photo"), "");
  EXPECT_EQ(PathExtension("/a/my.photo.JPG"), ".JPG");
}

TEST(ImageDispatch, TheExtensionDecidesNotTheContent) {
  TempDir tmp;
  Bitmap b(4, 4, PixelLayout::Bits24);
  WriteFileBytes(tmp / "photo.png", EncodeJpeg(b, 80));
  EXPECT_THROW(LoadImageFile((tmp / "photo.png").string()), ImageError);
  WriteFileBytes(tmp / "photo.xyz", EncodeJpeg(b, 80));
  EXPECT_TRUE(LoadImageFile((tmp / "photo.xyz").string()).empty());
  EXPECT_THROW(LoadImageFile((tmp / "missing.jpg").string()), ImageError);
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
