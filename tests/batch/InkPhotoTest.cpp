// CMYK and YCCK JPEGs with a CMYK profile: the profile's colours when colour
// conversion is on, the plain formula when it is off.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "batch/PhotoSteps.h"
#include "batch/StepHelpers.h"
#include "formats/ImageDispatch.h"
#include "formats/JpegReader.h"
#include "support/CmykProfile.h"
#include "support/InkJpeg.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;


// Pillow decodes the JPEG (undoing Adobe's inversion itself) and LittleCMS,
// through Pillow, converts the ink with the profile to sRGB.
Bitmap PillowThroughProfile(const fs::path& jpeg, const fs::path& icc, const fs::path& out) {
  const std::string script =
      "import sys; from PIL import Image, ImageCms; im = Image.open(sys.argv[1]); im.load(); "
      "assert im.mode == 'CMYK'; "
      "rgb = ImageCms.profileToProfile(im, ImageCms.getOpenProfile(sys.argv[2]), ImageCms.createProfile('sRGB'), "
      "renderingIntent=0, outputMode='RGB'); rgb.save(sys.argv[3], 'PPM')";
  const int status = test::RunCommand(test::PillowPython() + " -c " + test::ShellQuote(script) + " " +
                                      test::ShellQuote(jpeg.string()) + " " + test::ShellQuote(icc.string()) + " " +
                                      test::ShellQuote(out.string()));
  if (status != 0) return Bitmap();
  return test::ReadPnm(out);
}

// The ink as libjpeg decodes it (with the floating-point DCT, as djpeg -dct
// float does), converted by LittleCMS with the profile, perceptual intent.
Bitmap LibjpegThroughProfile(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& icc) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_CMYK;
  info.dct_method = JDCT_FLOAT;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  std::vector<uint8_t> ink(size_t(w) * size_t(h) * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = ink.data() + size_t(info.output_scanline) * size_t(w) * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  const bool inverted = info.saw_Adobe_marker;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);

  cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(cmyk, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_RGB_8,
                                       INTENT_PERCEPTUAL, 0);
  Bitmap out(w, h, PixelLayout::Bits24);
  std::vector<uint8_t> rgb(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    cmsDoTransform(t, ink.data() + size_t(y) * size_t(w) * 4, rgb.data(), static_cast<cmsUInt32Number>(w));
    for (int x = 0; x < w; ++x) out.setPixel(x, y, Rgb{rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(cmyk);
  return out;
}

Bitmap Colourful(int w, int h) {
  Bitmap b(w, h, PixelLayout::Bits24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>(y * 255 / (h - 1)),
                           static_cast<uint8_t>(((x / 8 + y / 8) % 2) ? 230 : 40)});
    }
  }
  return b;
}

TEST(InkPhotos, CmykAndYcckWithAProfileGiveThePixelsLittleCmsGives) {
  test::TempDir dir;
  const std::vector<uint8_t> icc = test::PrintingProfile();
  test::WriteFileBytes(dir / "print.icc", icc);
  const Bitmap picture = Colourful(48, 40);
  const std::vector<uint8_t> ink = test::AdobeInkFor(picture);
  for (const bool ycck : {false, true}) {
    SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
    const fs::path file = dir / "ink.jpg";
    const std::vector<uint8_t> jpeg = test::WriteInkJpeg(ink, 48, 40, ycck, icc);
    test::WriteFileBytes(file, jpeg);

    Bitmap converted = LoadImageFile(file.string());
    PreparePhoto(converted, test::SourceOf(file), test::PhotoOf(PhotoOptions{}));
    const Bitmap reference = LibjpegThroughProfile(jpeg, icc);
    EXPECT_TRUE(test::SamePixels(reference, converted, 1));
    // Pillow reads Adobe's marker on its own; its integer DCT puts it a few
    // levels away at the sharpest edges.
    if (!test::PillowPython().empty()) {
      const Bitmap pillow = PillowThroughProfile(file, dir / "print.icc", dir / "ref.ppm");
      ASSERT_FALSE(pillow.empty());
      EXPECT_LT(test::MeanDifference(pillow, converted), 1.0);
    }

    // Colour conversion off: the reader's plain conversion stays, and the
    // profile's colours differ from it clearly.
    PhotoOptions off;
    off.ColourToSrgb = false;
    Bitmap plain = LoadImageFile(file.string());
    const Bitmap loaded = plain;
    PreparePhoto(plain, test::SourceOf(file), test::PhotoOf(off));
    EXPECT_TRUE(test::SamePixels(loaded, plain));
    EXPECT_GT(test::MeanDifference(reference, plain), 10.0);
  }
}

}  // namespace
}  // namespace dravonel
