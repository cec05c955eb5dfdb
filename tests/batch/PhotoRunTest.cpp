// The photo options through a whole run, with one worker and with two: the
// size rule sees the upright picture, metadata reaches the output, and a
// switch changed while later files are already loaded counts for them.

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/FakeHost.h"
#include "batch/RunDriver.h"
#include "formats/ImageDispatch.h"
#include "formats/PngWriter.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

// Stored 32 wide and 48 high; tagged with orientation 6 it is 48 x 32 upright.
Bitmap Stored() {
  Bitmap b(32, 48, PixelLayout::Bits24);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 32; ++x) b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 5), 90});
  }
  return b;
}

// Calls a hook when a file's turn ends, so that a test can change the settings
// while the next file's work is already done.
class HookedHost : public FakeHost {
 public:
  std::function<void()> afterFile;
  void FileDone(const FileOutcome& outcome) override {
    FakeHost::FileDone(outcome);
    if (afterFile) afterFile();
  }
};

class PhotoRun : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    fs::create_directory(src());
    fs::create_directory(out());
    settings.DestinationFolder = out().string();
    settings.Format = OutputFormat::Png;
    settings.Naming = NamingMode::KeepName;
    settings.SizeRule = SizeMode::PixelsKeepAspect;
    settings.SizePixels = "24";
  }
  fs::path src() const { return tmp.path() / "src"; }
  fs::path out() const { return tmp.path() / "out"; }
  // A PNG of the stored picture, tagged with an EXIF orientation by exiftool when asked.
  fs::path AddPng(const std::string& name, int orientation) {
    const fs::path p = src() / name;
    WriteFileBytes(p, EncodePng(Stored(), 6));
    if (orientation) {
      EXPECT_EQ(0, RunCommand("exiftool -q -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " " +
                              ShellQuote(p.string())));
    }
    settings.SourceFiles.push_back(p.string());
    return p;
  }
  void Run() { report = RunDriver(settings, memory, host, resources, GetParam()).Run(); }
  Bitmap Output(const std::string& name) { return LoadImageFile((out() / name).string()); }

  TempDir tmp;
  JobSettings settings;
  RunMemory memory;
  HookedHost host;
  TextLogoResources resources;
  RunReport report;
};

TEST_P(PhotoRun, SizeRuleSeesTheUprightPictureAndOffGivesTheStoredOne) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  AddPng("turned.png", 6);
  AddPng("plain.png", 0);
  Run();
  ASSERT_EQ(report.Written(), 2);
  EXPECT_EQ(Output("turned.png").width(), 24);
  EXPECT_EQ(Output("turned.png").height(), 16);
  EXPECT_EQ(Output("plain.png").width(), 16);

  // Switched off, the tagged file gives exactly the untagged file's output.
  settings.Photo.AutoOrient = false;
  settings.Photo.ColourToSrgb = false;
  settings.SetReplaceWithoutWarning(true);
  Run();
  ASSERT_EQ(report.Written(), 2);
  EXPECT_EQ(ReadFileBytes(out() / "turned.png"), ReadFileBytes(out() / "plain.png"));
}

TEST_P(PhotoRun, ASwitchChangedDuringTheRunCountsForFilesAlreadyLoaded) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  AddPng("first.png", 6);
  AddPng("second.png", 6);
  host.afterFile = [&] { settings.Photo.AutoOrient = false; };
  Run();
  ASSERT_EQ(report.Written(), 2);
  EXPECT_EQ(Output("first.png").width(), 24);
  EXPECT_EQ(Output("second.png").width(), 16);
}

TEST_P(PhotoRun, MetadataReachesTheOutputOnlyWhenAsked) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  const fs::path source = AddPng("camera.png", 6);
  ASSERT_EQ(0, RunCommand("exiftool -q -q -overwrite_original -Make=Testmaker -Model=T1 "
                          "-GPSLatitude=12.5 -GPSLatitudeRef=N " +
                          ShellQuote(source.string())));
  settings.Format = OutputFormat::Jpg;
  auto tags = [&] {
    return CommandOutput("exiftool -s -s -s -Make -Orientation# -GPSLatitude# " +
                         ShellQuote((out() / "camera.jpg").string()));
  };
  Run();
  ASSERT_EQ(report.Written(), 1);
  EXPECT_EQ(tags(), "");  // the original writes no metadata

  settings.Photo.KeepMetadata = true;
  settings.SetReplaceWithoutWarning(true);
  Run();
  EXPECT_EQ(tags(), "Testmaker\n1\n");

  settings.Photo.KeepGps = true;
  Run();
  EXPECT_EQ(tags(), "Testmaker\n1\n12.5\n");
}

INSTANTIATE_TEST_SUITE_P(Workers, PhotoRun, ::testing::Values(1, 2));

}  // namespace
}  // namespace dravonel::test
