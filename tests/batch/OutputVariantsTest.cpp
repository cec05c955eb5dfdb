// Several outputs from one decode: each variant writes what a run with its
// preset alone writes, and every source is read and decoded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "batch/FakeHost.h"
#include "batch/RunDriver.h"
#include "formats/JpegWriter.h"
#include "formats/PngWriter.h"
#include "settings/OutputVariants.h"
#include "settings/Presets.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

using Result = FileOutcome::Result;

// Red is noise from a linear congruential generator seeded with 11; green and blue are ramps that
// wrap at 256. The same arguments give the same pixels, so a source encodes alike on each test
// run.
Bitmap Busy(int w, int h, bool alpha) {
  Bitmap b(w, h, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24);
  uint32_t x = 11;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w; ++i) {
      x = x * 1664525u + 1013904223u;
      b.setPixel(i, y, Rgb{static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(i * 3)});
      // Alpha rises from 0 at the left edge: for w = 500 the last column gets 499 * 255 / 500 =
      // 254, so no pixel is fully opaque.
      if (alpha) b.row(y)[i * 4 + 3] = static_cast<uint8_t>(i * 255 / w);  // the fourth byte of each pixel
    }
  }
  if (alpha) b.setHasAlpha(true);
  return b;
}

// Every file under `folder`, by its path below it, with its bytes.
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& folder) {
  // Keys are relative paths, so trees under different roots compare equal when names and bytes
  // match, and the map's order hides the order in which the directory was walked. Empty folders
  // leave no trace.
  std::map<std::string, std::vector<uint8_t>> files;
  // A folder that was not made counts as empty instead of throwing; two runs that wrote nothing
  // would therefore compare equal, which is why a test also checks a tree's size.
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFileBytes(e.path());
  }
  return files;
}

class OutputVariants : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "src" / "other");
    fs::create_directory(tmp / "out");
    run.DestinationFolder = (tmp / "out").string();
    resources.rasterizer = &rasterizer;
    resources.fontList = MakeFontList(rasterizer.FontFamilies());
    resources.colourList = DefaultColourList();
  }
  void Add(const fs::path& relative, const std::vector<uint8_t>& bytes) {
    WriteFileBytes(tmp / "src" / relative, bytes);
    run.SourceFiles.push_back((tmp / "src" / relative).string());
  }
  std::vector<OutputVariant> Variants(const std::vector<VariantChoice>& choices) {
    return ResolveVariants(tmp / "settings", choices, run);
  }
  RunReport Run(std::vector<OutputVariant> variants, int workers = 2) {
    RunMemory memory;
    return RunDriver(run, memory, host, resources, workers, std::move(variants)).Run();
  }
  // What a run with the preset alone writes into `folder`.
  std::map<std::string, std::vector<uint8_t>> SingleRun(const std::string& preset, const std::string& folder) {
    // Uses its own destination, host and memory, so that neither the tree under `out` nor the
    // failures and outcomes recorded by the fixture's host are touched. The destination is set
    // after loading, over whatever the preset load gave.
    JobSettings single = LoadPreset(tmp / "settings", preset, run);
    single.DestinationFolder = (tmp / folder).string();
    fs::create_directories(single.DestinationFolder);
    RunMemory memory;
    FakeHost quiet;
    RunDriver(single, memory, quiet, resources, 1).Run();
    return Tree(single.DestinationFolder);
  }

  TempDir tmp;
  JobSettings run;
  FakeHost host;
  BlockTextRasterizer rasterizer;
  TextLogoResources resources;
};

TEST_F(OutputVariants, EachVariantWritesWhatItsPresetAloneWritesFromOneDecode) {
  Add("wide.jpg", EncodeJpeg(Busy(900, 500, false), 90));
  Add("tall.jpg", EncodeJpeg(Busy(400, 700, false), 90));
  Add("other/wide.jpg", EncodeJpeg(Busy(600, 600, false), 90));  // the same name: _2 in each variant
  Add("alpha.png", EncodePng(Busy(500, 300, true), 6, true));
  Add("broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
  run.SourceFiles.push_back((tmp / "src" / "missing.png").string());

  const SourceCounts before = SourceCountsSoFar();
  const RunReport report = Run(Variants({{"web", "web"}, {"thumbs", "small/thumbs"}, {"square", "sq"}}));
  // Taken before the SingleRun calls below, which read and decode the same sources again and would
  // spoil the difference.
  const SourceCounts after = SourceCountsSoFar();
  // Six files to read (one missing), five there to decode: once each, whatever the variants.
  EXPECT_EQ(after.reads - before.reads, 6u);
  EXPECT_EQ(after.decodes - before.decodes, 5u);

  EXPECT_EQ(Tree(tmp / "out" / "web"), SingleRun("web", "alone/web"));
  EXPECT_EQ(Tree(tmp / "out" / "small" / "thumbs"), SingleRun("thumbs", "alone/thumbs"));
  EXPECT_EQ(Tree(tmp / "out" / "sq"), SingleRun("square", "alone/sq"));
  // Six sources less the broken and the missing one; this also rules out that two empty trees
  // matched above.
  EXPECT_EQ(Tree(tmp / "out" / "web").size(), 4u);
  EXPECT_TRUE(fs::exists(tmp / "out" / "small" / "thumbs" / "wide_thumb_2.webp"));

  // Each file's outcomes, one per variant in order; a file that cannot be read is told once.
  ASSERT_EQ(report.files.size(), 18u);
  EXPECT_EQ(report.files[0].variant, "web");
  EXPECT_EQ(report.files[1].variant, "thumbs");
  EXPECT_EQ(report.files[2].variant, "square");
  // The index is file * 3 + variant: 7 = 2 * 3 + 1 is the third source, other/wide.jpg, in the
  // thumbs variant, where wide.jpg had already taken the plain name.
  EXPECT_EQ(report.files[7].result, Result::Written);
  EXPECT_TRUE(report.files[7].renamed);
  // Indexes 12 to 17 belong to the fifth and sixth sources, broken.jpg and missing.png: three
  // outcomes apiece, but one failure call to the host apiece.
  for (size_t k = 12; k < 18; ++k) EXPECT_EQ(report.files[k].result, Result::LoadFailed) << k;
  EXPECT_EQ(host.failures.size(), 2u);
  EXPECT_EQ(host.outcomes.size(), 18u);
}

TEST_F(OutputVariants, OverwriteQuestionsAreAskedPerOutput) {
  Add("a.jpg", EncodeJpeg(Busy(300, 200, false), 90));
  Add("b.jpg", EncodeJpeg(Busy(200, 300, false), 90));
  fs::create_directories(tmp / "out" / "web");
  WriteFileBytes(tmp / "out" / "web" / "a_thumb.jpg", {1, 2, 3});
  WriteFileBytes(tmp / "out" / "web" / "b_thumb.jpg", {4, 5, 6});
  // Each pair is the answer and the don't-ask-again box; the box stays clear, so b's existing
  // output brings a second question. Nothing exists under mail yet, so nothing is asked there.
  host.overwrites = {{false, false}, {true, false}};  // keep web's a, replace web's b
  const RunReport report = Run(Variants({{"web", "web"}, {"email", "mail"}}));
  EXPECT_EQ(host.overwriteTargets, (std::vector<std::string>{(tmp / "out" / "web" / "a_thumb.jpg").string(),
                                                              (tmp / "out" / "web" / "b_thumb.jpg").string()}));
  ASSERT_EQ(report.files.size(), 4u);
  EXPECT_EQ(report.files[0].result, Result::Skipped);
  EXPECT_EQ(report.files[1].result, Result::Written);
  EXPECT_EQ(report.files[2].result, Result::Written);
  EXPECT_EQ(ReadFileBytes(tmp / "out" / "web" / "a_thumb.jpg"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_GT(fs::file_size(tmp / "out" / "web" / "b_thumb.jpg"), 100u);
  EXPECT_TRUE(fs::exists(tmp / "out" / "mail" / "a_thumb.jpg"));

  // A standing "No" (the command line's): a file whose every output exists is
  // not even read; one with an output still to write is read once.
  struct KeepingHost : FakeHost {
    std::optional<bool> StandingOverwriteAnswer() const override { return false; }
  } keeping;
  // After the first run the four outputs exist; with this one removed, a.jpg has nothing left to
  // write and b.jpg has just its mail output, hence one read.
  fs::remove(tmp / "out" / "mail" / "b_thumb.jpg");
  RunMemory memory;
  const SourceCounts before = SourceCountsSoFar();
  const RunReport again = RunDriver(run, memory, keeping, resources, 2, Variants({{"web", "web"}, {"email", "mail"}})).Run();
  EXPECT_EQ(SourceCountsSoFar().reads - before.reads, 1u);
  ASSERT_EQ(again.files.size(), 4u);
  EXPECT_EQ(again.files[0].result, Result::Skipped);
  EXPECT_EQ(again.files[1].result, Result::Skipped);
  EXPECT_EQ(again.files[2].result, Result::Skipped);
  EXPECT_EQ(again.files[3].result, Result::Written);
}

TEST(OutputVariantChoices, TextsListsAndRefusals) {
  EXPECT_EQ(ParseVariantChoice("web=web"), (VariantChoice{"web", "web"}));
  EXPECT_EQ(ParseVariantChoice("Мой пресет=фото/малые"), (VariantChoice{"Мой пресет", "фото/малые"}));
  // The split is at the first =, so a folder may hold one and a preset name cannot.
  EXPECT_EQ(ParseVariantChoice("a=b=c"), (VariantChoice{"a", "b=c"}));
  // Refused are a missing separator, an empty side, an absolute folder, one that climbs out once
  // resolved (a/../../x is ../x), one that resolves to the destination itself (. and ./), a | or
  // line break, and a preset name with a path in it.
  const char* refused[] = {"web",      "=web",   "web=",  "web=/tmp/x", "web=../x", "web=a/../../x",
                           "web=.",    "web=./", "web=a|b", "web=a\nb", "../x=web", "web=.."};
  for (const char* text : refused) EXPECT_THROW(ParseVariantChoice(text), VariantError) << text;

  const std::vector<VariantChoice> two{{"web", "web"}, {"thumbs", "small/thumbs"}};
  EXPECT_EQ(FormatVariantList(two), "web=web|thumbs=small/thumbs");
  EXPECT_EQ(ParseVariantList("web=web|thumbs=small/thumbs"), two);
  EXPECT_TRUE(ParseVariantList("").empty());
  EXPECT_THROW(ParseVariantList("web=a|email=./a/"), VariantError);  // one folder for two variants
  EXPECT_THROW(ParseVariantList("web=a|"), VariantError);
  std::string many;
  // Runs to kMaxOutputVariants inclusive, one entry too many; the folders 0, 1, 2 and so on
  // differ, so the count alone is at fault.
  for (size_t i = 0; i <= kMaxOutputVariants; ++i) many += (i ? "|web=" : "web=") + std::to_string(i);
  EXPECT_THROW(ParseVariantList(many), VariantError);

  JobSettings run;
  run.DestinationFolder = "/out";
  run.SourceFiles = {"/in/a.jpg"};
  run.SetReplaceWithoutWarning(true);
  JobSettings variant;
  // The folder is joined to the run's destination in normal form: the ./, the double slash and the
  // trailing slash go. Sources and the overwrite choice come from the run too, not from the
  // variant.
  TakeRunValues(run, {"web", "./small//thumbs/"}, variant);
  EXPECT_EQ(variant.DestinationFolder, "/out/small/thumbs");
  EXPECT_EQ(variant.SourceFiles, run.SourceFiles);
  EXPECT_TRUE(variant.ReplaceWithoutWarning);
  EXPECT_FALSE(variant.WarnOnCollision);
}

}  // namespace
}  // namespace dravonel::test
