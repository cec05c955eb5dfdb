// The custom size's fit, fill and pad, the file size limit, name templates and
// kept dates, through the run's own steps and driver.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "batch/FakeHost.h"
#include "batch/RunDriver.h"
#include "batch/StepHelpers.h"
#include "formats/ImageDispatch.h"
#include "formats/JpegReader.h"
#include "formats/JpegWriter.h"
#include "platform/BmpCodec.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

// Busy enough that JPEG sizes follow the quality.
Bitmap Noise(int w, int h, uint32_t seed = 7) {
  Bitmap b(w, h, PixelLayout::Bits24);
  uint32_t x = seed;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w; ++i) {
      x = x * 1664525u + 1013904223u;
      b.setPixel(i, y, Rgb{static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(i * 3)});
    }
  }
  return b;
}

Bitmap Resized(Bitmap picture, FitMode fit, const char* w, const char* h, Rgb background = {255, 255, 255}) {
  JobSettings s;
  s.SizeRule = SizeMode::Custom;
  s.CustomWidth = w;
  s.CustomHeight = h;
  s.Batch.CustomFit = fit;
  s.Photo.Background = background;
  ResizePicture(ResizeInputsFrom(s), picture, 1);
  return picture;
}

TEST(Framing, SizesForWideTallAndSquareSources) {
  struct Case {
    int w, h;
    FitMode fit;
    int outW, outH;
  };
  const Case cases[] = {
      {400, 200, FitMode::Fit, 100, 50},      {200, 400, FitMode::Fit, 50, 100},
      {300, 300, FitMode::Fit, 100, 100},     {400, 200, FitMode::Fill, 100, 100},
      {200, 400, FitMode::Fill, 100, 100},    {300, 300, FitMode::Pad, 100, 100},
      {400, 200, FitMode::Pad, 100, 100},     {400, 200, FitMode::Stretch, 100, 100},
      {40, 20, FitMode::Fit, 100, 50},  // small sources grow to the frame
  };
  for (const Case& c : cases) {
    const Bitmap out = Resized(Noise(c.w, c.h), c.fit, "100", "100");
    EXPECT_EQ(out.width(), c.outW) << c.w << "x" << c.h << " " << FitModeName(c.fit);
    EXPECT_EQ(out.height(), c.outH) << c.w << "x" << c.h << " " << FitModeName(c.fit);
  }
}

TEST(Framing, PadFillsTheMarginsWithTheBackground) {
  Bitmap wide(40, 20, PixelLayout::Bits24);
  wide.fill(Rgb{0, 200, 0});
  const Bitmap out = Resized(std::move(wide), FitMode::Pad, "40", "40", Rgb{255, 0, 255});
  ASSERT_EQ(out.width(), 40);
  ASSERT_EQ(out.height(), 40);
  EXPECT_EQ(out.pixel(20, 2), (Rgb{255, 0, 255}));   // the margin above
  EXPECT_EQ(out.pixel(20, 37), (Rgb{255, 0, 255}));  // and below
  EXPECT_EQ(out.pixel(20, 20), (Rgb{0, 200, 0}));    // the picture between
}

TEST(Framing, SmartFillKeepsAnOffCentreSubjectTheCentreCropCuts) {
  // A flat ground with a small busy subject near the right edge.
  Bitmap ground(400, 100, PixelLayout::Bits24);
  ground.fill(Rgb{90, 120, 150});
  const Bitmap subject = Noise(40, 40, 3);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) ground.setPixel(340 + x, 30 + y, subject.pixel(x, y));
  }
  auto busyPixels = [](const Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y) {
      for (int x = 0; x < b.width(); ++x) n += b.pixel(x, y) != Rgb{90, 120, 150};
    }
    return n;
  };
  JobSettings s;
  s.SizeRule = SizeMode::Custom;
  s.CustomWidth = s.CustomHeight = "100";
  s.Batch.CustomFit = FitMode::Fill;
  for (const CropMode crop : {CropMode::Centre, CropMode::Smart}) {
    s.Batch.Crop = crop;
    Bitmap picture = ground;
    ResizePicture(ResizeInputsFrom(s), picture, 1);
    if (crop == CropMode::Centre) {
      EXPECT_LT(busyPixels(picture), 50) << "the centre crop keeps the flat middle";
    } else {
      EXPECT_GT(busyPixels(picture), 1000) << "the smart crop keeps the subject";
    }
  }
}

TEST(MaxFileSize, TheHighestQualityThatFitsAndNothingWhenNoneDoes) {
  const Bitmap picture = Noise(160, 120);
  JobSettings s;
  s.Quality = 90;
  const int64_t full = static_cast<int64_t>(EncodePicture(EncodeInputsFrom(s, {}), picture, NoSource()).size());
  for (const int64_t limit : {full, full - 1, full / 2, full / 4}) {
    s.Batch.MaxFileBytes = limit;
    const EncodeInputs in = EncodeInputsFrom(s, {});
    const std::vector<uint8_t> bytes = EncodePicture(in, picture, NoSource());
    EXPECT_LE(static_cast<int64_t>(bytes.size()), limit);
    // The quality chosen is the highest that fits: one more would not.
    int chosen = -1;
    for (int q = 0; q <= 90; ++q) {
      EncodeInputs at = in;
      at.maxBytes = 0;
      at.quality = q;
      if (EncodePicture(at, picture, NoSource()) == bytes) chosen = q;
    }
    ASSERT_GE(chosen, 0) << limit;
    if (chosen < 90) {
      EncodeInputs above = in;
      above.maxBytes = 0;
      above.quality = chosen + 1;
      EXPECT_GT(static_cast<int64_t>(EncodePicture(above, picture, NoSource()).size()), limit) << limit;
    } else {
      EXPECT_EQ(limit, full);
    }
  }
  s.Batch.MaxFileBytes = 50;
  EXPECT_THROW(EncodePicture(EncodeInputsFrom(s, {}), picture, NoSource()), TooLargeError);
}

class OutputOptionsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp / "src");
    fs::create_directory(tmp / "out");
    settings.DestinationFolder = (tmp / "out").string();
    settings.SizeRule = SizeMode::NoResize;
    resources.rasterizer = &rasterizer;
    resources.fontList = MakeFontList(rasterizer.FontFamilies());
    resources.colourList = DefaultColourList();
  }
  std::string Add(const std::string& name, const Bitmap& b) {
    const fs::path p = tmp / "src" / name;
    WriteFileBytes(p, EncodeBmp(b));
    settings.SourceFiles.push_back(p.string());
    return p.string();
  }
  void Run() { report = RunDriver(settings, memory, host, resources, 1).Run(); }
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp / "out")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir tmp;
  JobSettings settings;
  RunMemory memory;
  FakeHost host;
  BlockTextRasterizer rasterizer;
  TextLogoResources resources;
  RunReport report;
};

TEST_F(OutputOptionsRun, NameTemplateNamesEachOutputAndCollisionsGetASuffix) {
  Add("a.bmp", Noise(30, 20));
  Add("b.bmp", Noise(10, 40));
  Add("c.bmp", Noise(30, 20));
  settings.StartNumber = "7";
  settings.Batch.NameTemplate = "{folder}-{name}_{n:03}_{width}x{height}";
  Run();
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"src-a_007_30x20.jpg", "src-b_008_10x40.jpg", "src-c_009_30x20.jpg"}));
  // Fields that make one name for all: the run's own _2, _3.
  fs::remove_all(tmp / "out");
  fs::create_directory(tmp / "out");
  settings.Batch.NameTemplate = "same {width}";
  Run();
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"same 10.jpg", "same 30.jpg", "same 30_2.jpg"}));
}

TEST_F(OutputOptionsRun, ABadTemplateIsRefusedBeforeAnythingIsWritten) {
  Add("a.bmp", Noise(8, 8));
  settings.Batch.NameTemplate = "{name";
  Run();
  EXPECT_TRUE(Outputs().empty());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("Шаблон имени не годится"), std::string::npos) << host.messages[0];
}

TEST_F(OutputOptionsRun, AFileThatCannotFitFailsAloneAndTheRunGoesOn) {
  Add("busy.bmp", Noise(200, 200));
  Bitmap flat(20, 20, PixelLayout::Bits24);
  flat.fill(Rgb{1, 2, 3});
  Add("flat.bmp", flat);
  settings.Batch.MaxFileBytes = 1500;
  Run();  // the question whether to go on is answered yes
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.files[0].result, FileOutcome::Result::TooLarge);
  EXPECT_NE(report.files[0].reason.find("1500"), std::string::npos) << report.files[0].reason;
  EXPECT_EQ(report.files[1].result, FileOutcome::Result::Written);
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"flat_thumb.jpg"}));
}

TEST_F(OutputOptionsRun, KeptDatesAreTheSourcesOrTheCaptureTime) {
  const std::string source = Add("a.bmp", Noise(8, 8));
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};  // 2001-09-09
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  auto mtime = [](const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0);
    return info.st_mtim.tv_sec;
  };
  Run();
  EXPECT_NE(mtime(tmp / "out" / "a_thumb.jpg"), 1000000000);
  settings.Batch.KeepDates = true;
  settings.SetReplaceWithoutWarning(true);
  Run();
  EXPECT_EQ(mtime(tmp / "out" / "a_thumb.jpg"), 1000000000);
  // A source without a capture time keeps its file date even when asked for EXIF.
  settings.Batch.DateFromExif = true;
  Run();
  EXPECT_EQ(mtime(tmp / "out" / "a_thumb.jpg"), 1000000000);
}

}  // namespace
}  // namespace dravonel::test
