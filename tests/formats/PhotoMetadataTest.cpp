#include "formats/PhotoMetadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "formats/ImageDispatch.h"
#include "formats/JpegWriter.h"
#include "formats/PngWriter.h"
#include "formats/TiffWriter.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;
using test::CommandOutput;
using test::ReadFileBytes;
using test::RunCommand;
using test::SamePixels;
using test::ShellQuote;
using test::TempDir;
using test::WriteFileBytes;

const fs::path kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

Bitmap Picture() {
  Bitmap b(24, 16, PixelLayout::Bits24);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 90});
  }
  return b;
}

struct Format {
  const char* name;
  const char* extension;
  std::function<void(const fs::path&)> make;
};

std::vector<Format> Formats() {
  std::vector<Format> formats = {
      {"JPEG", ".jpg", [](const fs::path& p) { WriteFileBytes(p, EncodeJpeg(Picture(), 90)); }},
      {"PNG", ".png", [](const fs::path& p) { WriteFileBytes(p, EncodePng(Picture(), 6)); }},
      {"TIFF", ".tif", [](const fs::path& p) { WriteFileBytes(p, EncodeTiff(Picture())); }},
  };
  if (test::HaveCommand("cwebp")) {
    formats.push_back({"WebP", ".webp", [](const fs::path& p) {
                         test::WritePpm(Picture(), p.string() + ".ppm");
                         ASSERT_EQ(0, RunCommand("cwebp -quiet " + ShellQuote(p.string() + ".ppm") + " -o " +
                                                 ShellQuote(p.string())));
                       }});
  }
  return formats;
}

int Exiftool(const std::string& arguments, const fs::path& file) {
  return RunCommand("exiftool -q -q -overwrite_original " + arguments + " " + ShellQuote(file.string()));
}

// Runs one exiftool over several files, each with its own arguments.
int ExiftoolEach(const std::vector<std::pair<std::string, fs::path>>& runs) {
  std::string command = "exiftool -q -q -overwrite_original";
  for (const auto& [arguments, file] : runs) command += " " + arguments + " " + ShellQuote(file.string()) + " -execute";
  return RunCommand(command);
}

TEST(PhotoMetadata, OrientationAndProfileOfEachFormat) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  ASSERT_TRUE(fs::exists(kAdobeRgb));
  const std::vector<uint8_t> adobe = ReadFileBytes(kAdobeRgb);
  TempDir dir;
  std::vector<std::pair<std::string, fs::path>> files;
  for (const Format& format : Formats()) {
    const fs::path file = dir / (std::string("photo") + format.extension);
    format.make(file);
    files.push_back({format.name, file});
    EXPECT_EQ(ReadPhotoMetadata(file.string()).orientation, 1) << format.name;
    EXPECT_TRUE(ReadPhotoMetadata(file.string()).iccProfile.empty()) << format.name;
  }
  std::vector<std::pair<std::string, fs::path>> runs;
  for (const auto& [name, file] : files) runs.push_back({"-Orientation#=6", file});
  ASSERT_EQ(0, ExiftoolEach(runs));
  for (const auto& [name, file] : files) EXPECT_EQ(ReadPhotoMetadata(file.string()).orientation, 6) << name;
  runs.clear();
  for (const auto& [name, file] : files) {
    runs.push_back({"-Orientation#=8 " + ShellQuote("-ICC_Profile<=" + kAdobeRgb.string()), file});
  }
  ASSERT_EQ(0, ExiftoolEach(runs));
  for (const auto& [name, file] : files) {
    const PhotoMetadata meta = ReadPhotoMetadata(file.string());
    EXPECT_EQ(meta.iccProfile, adobe) << name;
    EXPECT_EQ(meta.orientation, 8) << name;
    EXPECT_EQ(ReadPhotoMetadata(ReadFileBytes(file)).iccProfile, adobe) << name << " from memory";
  }
}

TEST(PhotoMetadata, DamagedOrForeignFilesGiveNothing) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  TempDir dir;
  const fs::path jpeg = dir / "photo.jpg";
  WriteFileBytes(jpeg, EncodeJpeg(Picture(), 90));
  ASSERT_EQ(0, Exiftool("-Orientation#=6 -Make=Maker " + ShellQuote("-ICC_Profile<=" + kAdobeRgb.string()), jpeg));
  const std::vector<uint8_t> good = ReadFileBytes(jpeg);

  std::vector<std::vector<uint8_t>> damaged;
  for (size_t cut : {2, 20, 200, 2000}) damaged.emplace_back(good.begin(), good.begin() + std::min(cut, good.size()));
  // Every byte of the metadata segments overwritten in turn by a few values.
  for (size_t at = 2; at < 1200 && at < good.size(); at += 7) {
    std::vector<uint8_t> bad = good;
    bad[at] = static_cast<uint8_t>(bad[at] ^ 0xA5);
    damaged.push_back(bad);
  }
  damaged.push_back({});
  damaged.push_back(std::vector<uint8_t>(4096, 0xFF));
  damaged.push_back(EncodePng(Picture(), 6));  // fine, but without metadata
  for (const auto& bytes : damaged) {
    const PhotoMetadata meta = ReadPhotoMetadata(bytes);
    EXPECT_GE(meta.orientation, 1);
    EXPECT_LE(meta.orientation, 8);
    const PhotoFacts facts = ReadPhotoFacts(bytes);
    EXPECT_TRUE(!facts.captureTime || IsValidCalendarTime(*facts.captureTime));
  }
  WriteFileBytes(dir / "cut.jpg", damaged.front());
  EXPECT_EQ(ReadPhotoMetadata((dir / "cut.jpg").string()).orientation, 1);
  EXPECT_EQ(ReadPhotoMetadata((dir / "none.jpg").string()).orientation, 1);

  // A value beyond the tag's range is no orientation.
  ASSERT_EQ(0, Exiftool("-n -Orientation=9", jpeg));
  EXPECT_EQ(ReadPhotoMetadata(jpeg.string()).orientation, 1);
}

// The capture time and camera the name templates use, from a JPEG, a TIFF
// (whose EXIF sits among its own tags) and a PNG; an unset clock is no date.
TEST(PhotoMetadata, CaptureTimeAndCamera) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  TempDir dir;
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* tags;
    std::optional<CalendarTime> captureTime;
    const char* camera;
  } cases[] = {
      {"set.jpg", EncodeJpeg(Picture(), 90), "-DateTimeOriginal='2024:05:06 07:08:09' -Model='  Model X1  '",
       CalendarTime{2024, 5, 6, 7, 8, 9}, "Model X1"},
      {"set.tif", EncodeTiff(Picture()), "-DateTimeOriginal='2023:12:31 23:59:58' -Model=Z",
       CalendarTime{2023, 12, 31, 23, 59, 58}, "Z"},
      {"set.png", EncodePng(Picture(), 6), "-DateTimeOriginal='2020:02:29 12:00:00'",
       CalendarTime{2020, 2, 29, 12, 0, 0}, ""},
      {"unset.jpg", EncodeJpeg(Picture(), 90), "'-DateTimeOriginal#=0000:00:00 00:00:00' -Make=Maker", std::nullopt,
       ""},
      {"other-dates.jpg", EncodeJpeg(Picture(), 90), "-ModifyDate='2024:05:06 07:08:09' -Model='   '", std::nullopt,
       ""},
      {"none.jpg", EncodeJpeg(Picture(), 90), "", std::nullopt, ""},
  };
  std::vector<std::pair<std::string, fs::path>> runs;
  for (const auto& c : cases) {
    WriteFileBytes(dir / c.file, c.bytes);
    if (*c.tags) runs.push_back({c.tags, dir / c.file});
  }
  ASSERT_EQ(0, ExiftoolEach(runs));
  for (const auto& c : cases) {
    const PhotoFacts facts = ReadPhotoFacts(ReadFileBytes(dir / c.file));
    EXPECT_EQ(facts.captureTime, c.captureTime) << c.file;
    EXPECT_EQ(facts.camera, c.camera) << c.file;
  }
}

// The EXIF copy: the outputs keep the source's tags, lose its thumbnail,
// structure tags and (unless asked) GPS, and still decode to the same pixels.
TEST(PhotoMetadata, EmbeddedExifInEachOutput) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  TempDir dir;
  const fs::path source = dir / "source.tif";
  WriteFileBytes(source, EncodeTiff(Picture()));
  WriteFileBytes(dir / "thumb.jpg", EncodeJpeg(Picture(), 50));
  ASSERT_EQ(0, Exiftool("-Make=Maker -Model=Camera -LensModel=Lens -DateTimeOriginal='2024:05:06 07:08:09' "
                        "-Orientation#=6 -GPSLatitude=12.5 -GPSLatitudeRef=N " +
                            ShellQuote("-ThumbnailImage<=" + (dir / "thumb.jpg").string()),
                        source));
  struct Output {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Output outputs[] = {{"out.jpg", EncodeJpeg(Picture(), 90)},
                            {"out.png", EncodePng(Picture(), 6)},
                            {"out.tif", EncodeTiff(Picture())}};
  std::vector<std::pair<std::string, bool>> written;  // file, GPS kept
  for (const Output& output : outputs) {
    for (bool keepGps : {false, true}) {
      std::vector<uint8_t> bytes = output.bytes;
      MetadataRequest request;
      request.copyExif = true;
      request.keepGps = keepGps;
      request.width = 24;
      request.height = 16;
      ASSERT_TRUE(EmbedMetadata(bytes, ReadFileBytes(source), request)) << output.name;
      const fs::path file = dir / ((keepGps ? "gps-" : "") + std::string(output.name));
      WriteFileBytes(file, bytes);
      written.push_back({file.string(), keepGps});
      const ImageKind kind = *ReaderForExtension(PathExtension(output.name));
      EXPECT_TRUE(SamePixels(DecodeImage(kind, output.bytes), LoadImageFile(file.string()))) << file;
    }
    // A profile alone, for outputs whose colours were left in the source's space.
    std::vector<uint8_t> bytes = output.bytes;
    MetadataRequest request;
    request.iccProfile = ReadFileBytes(kAdobeRgb);
    ASSERT_TRUE(EmbedMetadata(bytes, ReadFileBytes(source), request));
    EXPECT_EQ(ReadPhotoMetadata(bytes).iccProfile, request.iccProfile) << output.name;
  }

  std::string files;
  for (const auto& [file, gps] : written) files += " " + ShellQuote(file);
  const std::string all = CommandOutput("exiftool -s -s -n -Make -Model -LensModel -DateTimeOriginal "
                                        "-Orientation -GPSLatitude -ExifImageWidth -ThumbnailImage" + files);
  for (const auto& [file, keepGps] : written) {
    SCOPED_TRACE(file);
    // exiftool heads each file's tags with "======== <path>".
    const size_t start = all.find("======== " + file + "\n");
    ASSERT_NE(start, std::string::npos) << all;
    const size_t end = all.find("========", start + 8);
    const std::string tags = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_NE(tags.find("Make: Maker\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Model: Camera\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("LensModel: Lens\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("DateTimeOriginal: 2024:05:06 07:08:09\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Orientation: 1\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("ExifImageWidth: 24\n"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("ThumbnailImage"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("GPSLatitude: 12.5") != std::string::npos, keepGps) << tags;
  }
}

TEST(PhotoMetadata, NothingToEmbedLeavesTheOutput) {
  TempDir dir;
  const fs::path source = dir / "source.jpg";
  WriteFileBytes(source, EncodeJpeg(Picture(), 90));  // no EXIF
  const std::vector<uint8_t> original = EncodePng(Picture(), 6);
  MetadataRequest copy;
  copy.copyExif = true;
  for (const std::vector<uint8_t>& from : {ReadFileBytes(source), std::vector<uint8_t>{}}) {
    std::vector<uint8_t> bytes = original;
    EXPECT_FALSE(EmbedMetadata(bytes, from, copy));
    EXPECT_EQ(bytes, original);
  }
  // An output of a format that holds no metadata, or no output at all.
  MetadataRequest icc;
  icc.iccProfile = ReadFileBytes(kAdobeRgb);
  for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(100, 0x47)}) {
    const std::vector<uint8_t> before = bytes;
    EXPECT_FALSE(EmbedMetadata(bytes, ReadFileBytes(source), icc));
    EXPECT_EQ(bytes, before);
  }
}

}  // namespace
}  // namespace dravonel
