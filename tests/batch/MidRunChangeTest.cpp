// Options changed while later files' work is already done ahead: the change
// counts for those files exactly as if it had been made before the run.  One
// row per option a step reads; a row fails when that step's inputs forget it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "batch/FakeHost.h"
#include "batch/RunDriver.h"
#include "formats/JpegWriter.h"
#include "formats/PhotoMetadata.h"
#include "formats/PngWriter.h"
#include "platform/BmpCodec.h"
#include "settings/SettingsFiles.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

// The photo tests skip themselves when this profile is not installed. Embedded in a photo, it
// makes the colour conversion to sRGB change the pixels, which the ColourToSrgb rows depend on.
const fs::path kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// Draws each letter as a block whose shape depends on the family and style,
// so that every text option shows in the output.
class ShapedTextRasterizer : public TextRasterizer {
 public:
  // Single-letter names, so that families differ only in their letter and the cell width in Render
  // has to tell them apart.
  std::vector<std::string> FontFamilies() const override { return {"A", "B", "C", "D", "E", "F"}; }
  using TextRasterizer::Render;
  Bitmap Render(const std::string& text, const std::string& family, int pixelHeight, TextStyle style, Rgb color,
                Rgb ground) const override {
    // Family "A" gives 4 + 1 + 0 = 5 pixels per letter and "D" gives 4 + 1 + 3 = 8, so a change of
    // font alters the width of the whole text. An empty family has no first letter to read and
    // falls back to 4.
    const int cell = 4 + static_cast<int>(family.size() + (family.empty() ? 0 : family[0] - 'A'));
    const int height = pixelHeight;
    Bitmap b(static_cast<int>(text.size()) * cell, height, PixelLayout::Bits24);
    b.fill(ground);
    // Each step of the style's enum value lowers the top of the block by two rows, so two styles
    // give different blocks as long as the text is tall enough. Once top reaches height - 1
    // nothing is drawn.
    const int top = static_cast<int>(style) * 2;
    for (size_t i = 0; i < text.size(); ++i) {
      // The last row and the first column of each cell keep the ground colour. That leaves a gap
      // between letters, so the ground colour and the letter count both stay visible.
      for (int y = top; y < height - 1; ++y)
        for (int x = 1; x < cell; ++x) b.setPixel(static_cast<int>(i) * cell + x, y, color);
    }
    return b;
  }
};

// Turns a hook on at the n-th yield point after the first file's turn ended.
class ChangingHost : public FakeHost {
 public:
  // Which yield point triggers the change, counted from 1 after the first file's turn. It has to
  // be set before the run starts.
  int atPump = 1;
  std::function<void()> change;
  void FileDone(const FileOutcome& outcome) override {
    FakeHost::FileDone(outcome);
    // Only the first finished file starts the count. Without the test for a negative value the
    // second file would reset it, and the change could be made twice.
    if (pumpsAfterFirst < 0) pumpsAfterFirst = 0;
  }
  void ProcessPendingMessages() override {
    FakeHost::ProcessPendingMessages();
    // The counter stands still until the first file is done, because the left operand then stops
    // the increment. Equality with atPump is met once, so the hook runs at most once. In runs that
    // make the change beforehand the hook is empty, and it is tested before the call.
    if (pumpsAfterFirst >= 0 && ++pumpsAfterFirst == atPump && change) change();
  }
  // -1 means that no file is done yet; from 0 on it counts the yield points since then.
  int pumpsAfterFirst = -1;
};

// Red grows to the right and green grows downwards, so turning, cropping or resampling the picture
// moves values that end up in the output. A plain area would hide such changes.
Bitmap Gradient(int w, int h, bool alpha) {
  Bitmap b(w, h, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h), 120});
      // The alpha byte is written straight into the row, after setPixel, because the Rgb value
      // carries no alpha. With a width of 48, columns 0 to 15 get 0, columns 16 to 31 get 128 and
      // the rest 255, so flattening meets clear, half clear and solid pixels.
      if (alpha) b.row(y)[4 * x + 3] = static_cast<uint8_t>(x < w / 3 ? 0 : x < 2 * w / 3 ? 128 : 255);
    }
  }
  return b;
}

// The parameter goes to RunDriver as its last argument, so each test in the fixture runs once per
// value listed at the end of the file.
class MidRunChange : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The resources hold only a pointer to the fixture's own rasterizer, so they must not be used
    // after the fixture is gone.
    resources.rasterizer = &rasterizer;
    resources.fontList = MakeFontList(rasterizer.FontFamilies());
    resources.colourList = DefaultColourList();
  }

  // A photo: orientation 6, an Adobe RGB profile, a camera and a GPS position.
  void MakePhoto(const fs::path& path) {
    WriteFileBytes(path, EncodeJpeg(Gradient(60, 40, false), 92));
    // The hash sign makes exiftool take 6 as the raw tag value. The profile argument contains "<",
    // which the shell would read as a redirection if it were not quoted. ASSERT_EQ needs a
    // function that returns void, which is why the path is passed in and nothing is handed back.
    ASSERT_EQ(0, RunCommand("exiftool -q -q -overwrite_original -Orientation#=6 -Make=First -GPSLatitude=48.1 "
                            "-GPSLatitudeRef=N " +
                            ShellQuote("-ICC_Profile<=" + kAdobeRgb.string()) + " " + ShellQuote(path.string())));
  }

  // The bytes written for the second of two copies of `source`, in a run
  // where `change` is made at the `atPump`-th yield point after the first
  // file's turn, or (`before`) before the run starts.
  std::vector<uint8_t> SecondOutput(const fs::path& source, const JobSettings& base,
                                    const std::function<void(JobSettings&)>& change, bool before, int atPump = 1) {
    // Every call wipes its folder first, and all runs with `before` set share "fresh". An output
    // file therefore lasts only until the next such call, which is why the bytes are returned and
    // not the path.
    const fs::path dir = tmp.path() / (before ? "fresh" : "changed");
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    // The change is made to this copy, so the base of a row is the same for each of its runs.
    JobSettings s = base;
    s.DestinationFolder = (dir / "out").string();
    s.Naming = NamingMode::KeepName;
    // Two copies are the least that works: the end of the first file's turn starts the host's
    // count, and the second file is the one whose work may be done ahead by then.
    for (const char* name : {"a", "b"}) {
      const fs::path copy = dir / "src" / (name + source.extension().string());
      fs::copy_file(source, copy);
      s.SourceFiles.push_back(copy.string());
    }
    ChangingHost host;
    host.atPump = atPump;
    if (before) {
      change(s);
    } else {
      // The hook edits the very object given to the driver below, while the run is going on. It
      // holds references to `s` and `change`, and both outlive Run().
      host.change = [&] { change(s); };
    }
    RunMemory memory;
    const RunReport report = RunDriver(s, memory, host, resources, GetParam()).Run();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    // An empty result stands for a second file that was not written. Callers compare it with a
    // result they have checked to be non-empty, so a failed run shows up as a difference.
    if (report.files.size() != 2 || report.files[1].result != FileOutcome::Result::Written) return {};
    return ReadFileBytes(report.files[1].output);
  }

  TempDir tmp;
  ShapedTextRasterizer rasterizer;
  TextLogoResources resources;
};

// Each row takes four runs: one without the change, one with it made beforehand, and one for each
// of two moments during the run. The last two must match the second byte for byte, so the encoders
// have to give the same bytes for the same input.
TEST_P(MidRunChange, EachOptionAStepReadsCountsForWorkDoneAhead) {
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  if (!fs::exists(kAdobeRgb)) GTEST_SKIP() << "no Adobe RGB profile";
  const fs::path photo = tmp.path() / "photo.jpg";
  MakePhoto(photo);
  const fs::path rgba = tmp.path() / "rgba.png";
  WriteFileBytes(rgba, EncodePng(Gradient(48, 36, true), 6, true));
  const fs::path logo = tmp.path() / "logo.bmp", otherLogo = tmp.path() / "other.bmp";
  Bitmap mark(12, 8, PixelLayout::Bits24);
  mark.fill({255, 255, 255});
  for (int x = 2; x < 10; ++x) mark.setPixel(x, 3, {200, 0, 0});
  WriteFileBytes(logo, EncodeBmp(mark));
  for (int x = 2; x < 10; ++x) mark.setPixel(x, 4, {0, 0, 200});
  // The mark is not cleared in between, so this logo has the red line in row 3 and a blue one in
  // row 4, while the first logo has only the red one. The size is the same, so only the pixels
  // tell the two files apart.
  WriteFileBytes(otherLogo, EncodeBmp(mark));

  // PNG is lossless, so a small difference in the pixels is not lost in the encoding.
  JobSettings plain;
  plain.Format = OutputFormat::Png;
  plain.SizePixels = "64";
  JobSettings withLogo = plain;
  withLogo.SetPictureLogoOn(true);
  withLogo.PictureLogoPicked = true;
  withLogo.PictureLogoFile = logo.string();
  JobSettings withText = plain;
  withText.SetTextLogoOn(true);
  withText.TextLogoText = "ab";
  withText.TextLogoFontName = 1;
  // Takes the settings by value, so a row can adjust its base without touching `plain`, `withLogo`
  // or `withText` for the rows after it.
  auto with = [](JobSettings s, const std::function<void(JobSettings&)>& f) {
    f(s);
    return s;
  };

  struct Row {
    const char* option;
    fs::path source;
    JobSettings base;
    std::function<void(JobSettings&)> change;
  };
  // Many options count only together with others, so the base sets those first. ShrinkOnly needs a
  // target of 90, larger than the 60 pixel photo; GifDither needs a fixed grey palette; KeepGps
  // needs KeepMetadata. A new row needs a base under which its change alters the output, or the
  // check for a difference below stops the test.
  const Row rows[] = {
      // Photo steps.
      {"AutoOrient", photo, plain, [](JobSettings& s) { s.Photo.AutoOrient = false; }},
      {"ColourToSrgb", photo, plain, [](JobSettings& s) { s.Photo.ColourToSrgb = false; }},
      {"Background", rgba, plain, [](JobSettings& s) { s.Photo.Background = {0, 0, 0}; }},
      {"KeepAlpha", rgba, plain, [](JobSettings& s) { s.Photo.KeepAlpha = true; }},
      {"Format (what is flattened)", rgba, with(plain, [](JobSettings& s) { s.Photo.KeepAlpha = true; }),
       [](JobSettings& s) { s.Format = OutputFormat::Tga; }},
      {"BmpDepth (what is flattened)",
       rgba, with(plain, [](JobSettings& s) { s.Photo.KeepAlpha = true; s.Format = OutputFormat::Bmp; }),
       [](JobSettings& s) { s.BmpDepth = BmpBitDepth::Bits32; }},
      // Size.
      {"SizeRule", photo, plain, [](JobSettings& s) { s.SizeRule = SizeMode::Custom; }},
      {"SizePixels", photo, plain, [](JobSettings& s) { s.SizePixels = "22"; }},
      {"SizePercent", photo, with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::PercentKeepAspect; }),
       [](JobSettings& s) { s.SizePercent = "30"; }},
      {"SizeCentimetres", photo, with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::CentimetresKeepAspect; s.SizeCentimetres = "1"; }),
       [](JobSettings& s) { s.SizeCentimetres = "2"; }},
      {"SizeMillimetres", photo, with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::MillimetresKeepAspect; s.SizeMillimetres = "10"; }),
       [](JobSettings& s) { s.SizeMillimetres = "15"; }},
      {"CustomWidth", photo, with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::Custom; }),
       [](JobSettings& s) { s.CustomWidth = "33"; }},
      {"CustomHeight", photo, with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::Custom; }),
       [](JobSettings& s) { s.CustomHeight = "33"; }},
      {"Filter", photo, plain, [](JobSettings& s) { s.Filter = ListPosition(ResampleFilter::Box); }},
      {"Sharpness", photo, plain, [](JobSettings& s) { s.Sharpness = 4; }},
      {"ShrinkOnly", photo, with(plain, [](JobSettings& s) { s.SizePixels = "90"; }),
       [](JobSettings& s) { s.Batch.ShrinkOnly = true; }},
      {"CustomFit", photo, with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::Custom; s.CustomHeight = "40"; }),
       [](JobSettings& s) { s.Batch.CustomFit = FitMode::Fill; }},
      {"Crop", photo,
       with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::Custom; s.CustomHeight = "20"; s.Batch.CustomFit = FitMode::Fill; }),
       [](JobSettings& s) { s.Batch.Crop = CropMode::Smart; }},
      {"Background (pad)", photo,
       with(plain, [](JobSettings& s) { s.SizeRule = SizeMode::Custom; s.CustomHeight = "90"; s.Batch.CustomFit = FitMode::Pad; }),
       [](JobSettings& s) { s.Photo.Background = {0, 0, 0}; }},
      // Picture logo.
      {"PictureLogoOn", photo, with(withLogo, [](JobSettings& s) { s.SetPictureLogoOn(false); }),
       [](JobSettings& s) { s.SetPictureLogoOn(true); }},
      {"PictureLogoPicked", photo, with(withLogo, [](JobSettings& s) { s.PictureLogoPicked = false; }),
       [](JobSettings& s) { s.PictureLogoPicked = true; }},
      {"PictureLogoFile", photo, withLogo, [&](JobSettings& s) { s.PictureLogoFile = otherLogo.string(); }},
      {"PictureLogoScaled", photo, with(withLogo, [](JobSettings& s) { s.PictureLogoPercent = "50"; }),
       [](JobSettings& s) { s.PictureLogoScaled = true; }},
      {"PictureLogoPercent", photo, with(withLogo, [](JobSettings& s) { s.PictureLogoScaled = true; }),
       [](JobSettings& s) { s.PictureLogoPercent = "60"; }},
      {"LogoPlace (picture)", photo, withLogo, [](JobSettings& s) { s.LogoPlace = LogoPosition::TopRight; }},
      // Text logo.
      {"TextLogoOn", photo, with(withText, [](JobSettings& s) { s.SetTextLogoOn(false); }),
       [](JobSettings& s) { s.SetTextLogoOn(true); }},
      {"TextLogoText", photo, withText, [](JobSettings& s) { s.TextLogoText = "abc"; }},
      {"TextLogoFontSize", photo, withText, [](JobSettings& s) { s.TextLogoFontSize = 0; }},
      {"TextLogoFontName", photo, withText, [](JobSettings& s) { s.TextLogoFontName = 3; }},
      {"TextLogoFontStyle", photo, withText, [](JobSettings& s) { s.TextLogoFontStyle = ListPosition(TextStyle::Bold); }},
      {"TextLogoColor", photo, withText, [](JobSettings& s) { s.TextLogoColor = 5; }},
      {"LogoPlace (text)", photo, withText, [](JobSettings& s) { s.LogoPlace = LogoPosition::Centre; }},
      // Encoding.
      {"Format", photo, plain, [](JobSettings& s) { s.Format = OutputFormat::Tif; }},
      {"BmpDepth", photo, with(plain, [](JobSettings& s) { s.Format = OutputFormat::Bmp; }),
       [](JobSettings& s) { s.BmpDepth = BmpBitDepth::Bits8; }},
      {"MaxFileBytes", photo, with(plain, [](JobSettings& s) { s.Format = OutputFormat::Jpg; s.Quality = 95; }),
       [](JobSettings& s) { s.Batch.MaxFileBytes = 1200; }},
      {"Quality", photo, with(plain, [](JobSettings& s) { s.Format = OutputFormat::Jpg; }),
       [](JobSettings& s) { s.Quality = 95; }},
      {"Quality (WebP)", photo, with(plain, [](JobSettings& s) { s.Batch.Format = FormatOverride::Webp; }),
       [](JobSettings& s) { s.Quality = 95; }},
      {"PngCompression", photo, plain, [](JobSettings& s) { s.PngCompression = 0; }},
      {"GifPalette", photo, with(plain, [](JobSettings& s) { s.Format = OutputFormat::Gif; }),
       [](JobSettings& s) { s.GifPalette = ListPosition(GifPaletteMode::WindowsGray4); }},
      {"GifDither", photo, with(plain, [](JobSettings& s) { s.Format = OutputFormat::Gif; s.GifPalette = ListPosition(GifPaletteMode::WindowsGray4); }),
       [](JobSettings& s) { s.GifDither = ListPosition(GifDitherMode::FloydSteinberg); }},
      {"GifCompressionKind", photo, with(plain, [](JobSettings& s) { s.Format = OutputFormat::Gif; }),
       [](JobSettings& s) { s.GifCompressionKind = ListPosition(GifCompression::Rle); }},
      {"ExtraOutput", photo, plain, [](JobSettings& s) { s.Batch.Format = FormatOverride::WebpLossless; }},
      {"KeepMetadata", photo, plain, [](JobSettings& s) { s.Photo.KeepMetadata = true; }},
      {"KeepGps", photo, with(plain, [](JobSettings& s) { s.Photo.KeepMetadata = true; }),
       [](JobSettings& s) { s.Photo.KeepGps = true; }},
      {"ColourToSrgb (profile kept with metadata)", photo,
       with(plain, [](JobSettings& s) { s.Photo.KeepMetadata = true; s.Photo.ColourToSrgb = false; }),
       [](JobSettings& s) { s.Photo.ColourToSrgb = true; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    const std::vector<uint8_t> unchanged = SecondOutput(row.source, row.base, [](JobSettings&) {}, true);
    const std::vector<uint8_t> fresh = SecondOutput(row.source, row.base, row.change, true);
    // Without this, a row in which every run fails would compare empty with empty and pass.
    ASSERT_FALSE(fresh.empty());
    ASSERT_NE(fresh, unchanged) << "the option must show in the output for the row to test anything";
    // Before the second file's turn, and after it was loaded.
    for (int atPump : {1, 2}) EXPECT_EQ(SecondOutput(row.source, row.base, row.change, false, atPump), fresh) << atPump;
  }
}

// The metadata comes from the same bytes as the pixels, even when the file
// is replaced after it was read and the output is encoded only then.
TEST_P(MidRunChange, MetadataComesFromTheVersionThatWasRead) {
  // The second file starts with orientation 6 and is replaced by one with orientation 3 at the
  // second yield point. Since the quality changes at the same moment, pixels already encoded are
  // of no use, and the late encoding must still take its metadata from the bytes read earlier.
  DRAVONEL_REQUIRE_COMMAND("exiftool");
  const fs::path photo = tmp.path() / "photo.jpg";
  WriteFileBytes(photo, EncodeJpeg(Gradient(60, 40, false), 92));
  ASSERT_EQ(0, RunCommand("exiftool -q -q -overwrite_original -Orientation#=6 " + ShellQuote(photo.string())));
  JobSettings base;
  base.Format = OutputFormat::Jpg;
  base.SizePixels = "30";
  // With turning off and metadata kept, the orientation tag reaches the output as it was read,
  // which makes it a marker for the version used.
  base.Photo.AutoOrient = false;
  base.Photo.KeepMetadata = true;
  // This repeats the folder layout of SecondOutput: "changed" for a run with `before` false, and
  // "b" for the second copy. If the layout changes there, this path has to follow.
  const fs::path second = tmp.path() / "changed" / "src" / "b.jpg";
  const std::vector<uint8_t> out = SecondOutput(
      photo, base,
      [&](JobSettings& s) {
        // Another program writes a new version; the quality change makes the
        // run encode the second file again at its turn.
        WriteFileBytes(second, EncodeJpeg(Gradient(60, 40, false), 50));
        ASSERT_EQ(0, RunCommand("exiftool -q -q -overwrite_original -Orientation#=3 " + ShellQuote(second.string())));
        s.Quality = 80;
      },
      false, 2);
  ASSERT_FALSE(out.empty());
  // A 3 here would mean that the file was opened again for its metadata.
  EXPECT_EQ(ReadPhotoMetadata(out).orientation, 6);
}

// The number becomes the end of the test's name, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Workers, MidRunChange, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace dravonel::test
