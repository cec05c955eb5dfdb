/*
 * Runs whole batch jobs through RunDriver against a scripted FakeHost and checks the files left in
 * a scratch folder, the report, and what the host was asked or told. A test fills the settings and
 * the source list, queues the host's answers where it needs them, then calls Run. Settings, run
 * memory and host live in the fixture, so a second Run in one test meets the files and the host's
 * records of the first unless the test resets them. The last test compares the host call log and
 * the output bytes of one and two workers.
 */
#include "batch/RunDriver.h"
#include "batch/RunMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "batch/FakeHost.h"
#include "batch/OutputNaming.h"
#include "formats/GifReader.h"
#include "formats/ImageDispatch.h"
#include "formats/PcxWriter.h"
#include "formats/PngReader.h"
#include "formats/PngWriter.h"
#include "formats/TgaWriter.h"
#include "formats/TiffWriter.h"
#include "formats/WebpWriter.h"
#include "platform/BmpCodec.h"
#include "settings/SettingsFiles.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

Bitmap Solid(int w, int h, Rgb c) {
  Bitmap b(w, h, PixelLayout::Bits24);
  b.fill(c);
  return b;
}

void WriteBmp(const fs::path& path, const Bitmap& b) { WriteFileBytes(path, EncodeBmp(b)); }

// A run over files in a scratch folder with BMP output and no resizing unless a
// test says otherwise, with one worker and with two: what the user sees and
// what is written must not depend on it.
class RunFixture : public ::testing::TestWithParam<int> {
 protected:
  // BMP output without resizing keeps pixels exact, so tests can compare colours directly. Format
  // and size rule are starting values that a test may override before it calls Run.
  void SetUp() override {
    fs::create_directory(src());
    fs::create_directory(out());
    settings.DestinationFolder = out().string();
    settings.Format = OutputFormat::Bmp;
    settings.SizeRule = SizeMode::NoResize;
    resources.rasterizer = &rasterizer;
    resources.fontList = MakeFontList(rasterizer.FontFamilies());
    resources.colourList = DefaultColourList();
  }
  fs::path src() const { return tmp.path() / "src"; }
  fs::path out() const { return tmp.path() / "out"; }
  // Appends to the source list, so the order of calls is the order of turns, numbers and report
  // entries.
  std::string AddPicture(const std::string& name, Bitmap b = Solid(8, 6, {10, 20, 30})) {
    const fs::path p = src() / name;
    WriteBmp(p, b);
    settings.SourceFiles.push_back(p.string());
    return p.string();
  }
  std::string AddBroken(const std::string& name) {
    const fs::path p = src() / name;
    // The BMP signature with no header behind it: five bytes that no picture can be read from.
    WriteFileBytes(p, {'B', 'M', 1, 2, 3});
    settings.SourceFiles.push_back(p.string());
    return p.string();
  }
  // Makes a new RunDriver each time but hands it the fixture's memory and host, and the settings
  // object itself rather than a snapshot: a hook that edits `settings` during the run has an
  // effect.
  void Run() { report = RunDriver(settings, memory, host, resources, GetParam()).Run(); }
  // Sorted as text, since directory order is unspecified, which puts -1.bmp before -2.bmp. It
  // lists the top level alone and names folders as well as files.
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir tmp;
  JobSettings settings;
  RunMemory memory;
  OverwriteState& overwrite = memory.overwrite;
  FakeHost host;
  BlockTextRasterizer rasterizer;
  TextLogoResources resources;
  RunReport report;
};

TEST_P(RunFixture, NothingToDoWithoutFilesOrFolder) {
  Run();
  AddPicture("a.bmp");
  settings.DestinationFolder.clear();
  Run();
  // The first run has a folder but no files, the second a file but no folder: the same message for
  // both.
  EXPECT_EQ(host.messages, std::vector<std::string>(2, "Нет изображений для обработки или не выбрана папка-получатель!"));
}

TEST_P(RunFixture, ProgressShowsFilesDoneAndDropsToZeroBetweenFiles) {
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) AddPicture(n);
  Run();
  // Two values a file, the share done before it and then 0: with four files 0, 25, 50 and 75, each
  // followed by 0. 100 is not shown.
  EXPECT_EQ(host.progress, (std::vector<int>{0, 0, 25, 0, 50, 0, 75, 0}));
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"a_thumb.bmp", "b_thumb.bmp", "c_thumb.bmp", "d_thumb.bmp"}));
  EXPECT_TRUE(host.questions.empty());
}

TEST_P(RunFixture, AFailedFileUsesUpItsNumber) {
  settings.Naming = NamingMode::NumberAuto;
  AddPicture("a.bmp");
  AddBroken("b.bmp");
  AddPicture("c.bmp");
  Run();
  EXPECT_EQ(host.messages, std::vector<std::string>{"Невозможно загрузить файл b.bmp!"});
  EXPECT_EQ(host.questions, std::vector<std::string>{"Продолжить обработку других файлов?"});
  // The number is the position in the list, so c.bmp is 3 although just two files were written.
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"1.bmp", "3.bmp"}));
}

TEST_P(RunFixture, NumberFromNegativeStart) {
  settings.Naming = NamingMode::NumberFrom;
  settings.StartNumber = "-2";
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) AddPicture(n);
  Run();
  // Counts -2, -1, 0; the expected list is in text order.
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"-1.bmp", "-2.bmp", "0.bmp"}));
}

TEST_P(RunFixture, BadStartNumberIsReportedAndNothingRuns) {
  settings.Naming = NamingMode::NumberFrom;
  settings.StartNumber = "1.5";
  AddPicture("a.bmp");
  Run();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("1.5"), std::string::npos);
  EXPECT_TRUE(Outputs().empty());
}

TEST_P(RunFixture, AnUnreadableLogoEndsTheRunAfterOneMessage) {
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) AddPicture(n);
  const fs::path logo = src() / "logo.png";
  // Three bytes that are no PNG. The failure is recorded on the first file, and the other four
  // bring neither a message nor a question.
  WriteFileBytes(logo, {1, 2, 3});
  settings.SetPictureLogoOn(true);
  settings.PictureLogoPicked = true;
  settings.PictureLogoFile = logo.string();
  Run();
  EXPECT_EQ(host.messages, std::vector<std::string>{"Невозможно загрузить файл логотипа!"});
  EXPECT_TRUE(Outputs().empty());
  EXPECT_TRUE(host.questions.empty());
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.files[0].result, FileOutcome::Result::LogoFailed);
}

TEST_P(RunFixture, NoOnTheSecondOfFiveEndsTheRun) {
  AddPicture("a.bmp");
  AddBroken("b.bmp");
  for (const char* n : {"c.bmp", "d.bmp", "e.bmp"}) AddPicture(n);
  // The one question comes after b.bmp fails; No ends the run there, while a.bmp keeps its output.
  host.answers = {false};
  Run();
  EXPECT_EQ(Outputs(), std::vector<std::string>{"a_thumb.bmp"});
  EXPECT_EQ(host.progress.back(), 0);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.files[1].result, FileOutcome::Result::LoadFailed);
  // c, d and e are reported as not reached with either worker count, even if a second worker has
  // already loaded one of them.
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(report.files[i].result, FileOutcome::Result::NotReached);
}

TEST_P(RunFixture, ResizeFailureAsksWithTheNameOrTellsALoneFile) {
  settings.SizeRule = SizeMode::PixelsKeepAspect;
  settings.SizePixels = "1";  // 8 x 6 to 1 x 1 cannot be filtered
  AddPicture("a.bmp");
  Run();
  EXPECT_EQ(host.messages, std::vector<std::string>{"Ошибка изменения размера файла a.bmp!"});
  AddPicture("b.bmp");
  // Yes after a.bmp, No after b.bmp. With more than one file the failure comes as a question that
  // carries the file name, and it is asked after the last file too, hence two.
  host.answers = {true, false};
  Run();
  EXPECT_EQ(host.questions[0], "Ошибка изменения размера файла a.bmp! \rПродолжить обработку других файлов?");
  EXPECT_EQ(host.questions.size(), 2u);
  EXPECT_TRUE(Outputs().empty());
}

TEST_P(RunFixture, ASecondRunResetsFlagsNumbersAndTheDontAskBox) {
  settings.Naming = NamingMode::NumberAuto;
  AddPicture("a.bmp");
  AddPicture("b.bmp");
  Run();
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"1.bmp", "2.bmp"}));
  host.overwrites = {{true, true}};
  // Numbering starts at 1 again on each run; otherwise this run would write new names and no
  // window would show.
  Run();  // 1.bmp and 2.bmp now exist: one window, the box ticked
  EXPECT_EQ(host.overwriteWindowsShown, 1);
  // The box is still set after the run that ticked it; it is the start of the next run that clears
  // it.
  EXPECT_TRUE(overwrite.CheckBoxWarning);
  host.overwrites = {{false, false}, {false, false}};
  Run();  // the box was cleared at the start: the window shows again for each file
  EXPECT_EQ(host.overwriteWindowsShown, 3);
}

TEST_P(RunFixture, OverwriteWindowShownOnceWhenTheBoxIsTicked) {
  for (bool yes : {true, false}) {
    // The second pass uses the same fixture, so the sources, the placeholders and the window count
    // are set afresh.
    settings.SourceFiles.clear();
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) {
      AddPicture(n, Solid(4, 4, yes ? Rgb{1, 1, 1} : Rgb{2, 2, 2}));
      WriteBmp(out() / (std::string(n, 1) + "_thumb.bmp"), Solid(2, 2, {9, 9, 9}));
    }
    host.overwriteWindowsShown = 0;
    host.overwrites = {{yes, true}};
    Run();
    EXPECT_EQ(host.overwriteWindowsShown, 1);
    for (const char* n : {"a", "b", "c"}) {
      // Sources are 4 wide and placeholders 2, so the width says which one is there: after Yes
      // with the box ticked b and c are replaced unasked, after No they are kept unasked.
      const Bitmap got = ReadBmp(ReadFileBytes(out() / (std::string(n) + "_thumb.bmp")));
      EXPECT_EQ(got.width(), yes ? 4 : 2) << n;
    }
  }
}

TEST_P(RunFixture, ReplaceWithoutWarningAndTheSourceItselfAsTheExistingFile) {
  settings.SetReplaceWithoutWarning(true);
  // With the source folder as destination and the name kept, the output path is the source path:
  // the 5 x 5 picture has to be read before its 3 x 2 result replaces it.
  settings.DestinationFolder = src().string();
  settings.Naming = NamingMode::KeepName;
  AddPicture("a.bmp", Solid(5, 5, {1, 2, 3}));
  settings.SizeRule = SizeMode::Custom;
  settings.CustomWidth = "3";
  settings.CustomHeight = "2";
  Run();
  EXPECT_EQ(host.overwriteWindowsShown, 0);
  EXPECT_EQ(ReadBmp(ReadFileBytes(src() / "a.bmp")).width(), 3);
  settings.SetWarnOnCollision(true);
  host.overwrites = {{false, false}};
  Run();  // the source is the existing file: asked, declined, untouched
  EXPECT_EQ(host.overwriteWindowsShown, 1);
  EXPECT_EQ(ReadBmp(ReadFileBytes(src() / "a.bmp")).width(), 3);
}

TEST_P(RunFixture, AFailedWriteNamesTheFileAndLeavesNothingBehind) {
  AddPicture("a.bmp");
  AddPicture("b.bmp");
  fs::create_directory(out() / "b_thumb.bmp");  // a folder where the file should go
  // Takes the overwrite question out of the way, so that the failure comes from the write.
  settings.SetReplaceWithoutWarning(true);
  Run();
  ASSERT_EQ(host.messages.size(), 1u);
  // The file in the message; the reason beside it, for the front end to show on a line of its own.
  EXPECT_EQ(host.messages[0], messages::WriteFailed((out() / "b_thumb.bmp").string() + "!"));
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].reason, "Is a directory");
  // The folder itself is listed as b_thumb.bmp; a third name would be a partial file left over.
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"a_thumb.bmp", "b_thumb.bmp"}));
  EXPECT_TRUE(fs::is_directory(out() / "b_thumb.bmp"));
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.files[0].result, FileOutcome::Result::Written);
  EXPECT_EQ(report.files[1].result, FileOutcome::Result::WriteFailed);
  EXPECT_FALSE(report.files[1].reason.empty());
}

TEST_P(RunFixture, NameTextsWithSeparatorsAreRefused) {
  AddPicture("a.bmp");
  std::array<uint8_t, 464> record = EncodeSettingsRecord(settings);
  JobSettings loaded = settings;
  settings.Naming = NamingMode::AddWord;
  settings.NewWord = "../x";
  // Passes the word through an encoded record, so that the refusal is shown to cover text that
  // comes from stored settings.
  record = EncodeSettingsRecord(settings);
  DecodeSettingsRecord(record, loaded);
  // Set again after decoding, so that the run has its file and folder whatever the record did to
  // them.
  loaded.SourceFiles = settings.SourceFiles;
  loaded.DestinationFolder = settings.DestinationFolder;
  RunDriver(loaded, memory, host, resources, GetParam()).Run();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("../x"), std::string::npos);
  EXPECT_TRUE(Outputs().empty());
  EXPECT_TRUE(fs::is_empty(tmp.path() / "src") == false);
  EXPECT_FALSE(fs::exists(tmp.path() / "a_x.bmp"));
}

TEST_P(RunFixture, FixedNameWithADotKeepsItsNumber) {
  settings.Naming = NamingMode::FixedNameNumbered;
  // The .day is part of the name: taking it for an extension would cut the name to holi or lose
  // the number.
  settings.FixedName = "holi.day";
  AddPicture("a.bmp");
  AddPicture("b.bmp");
  Run();
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"holi.day_1.bmp", "holi.day_2.bmp"}));
}

TEST_P(RunFixture, BmpDepthsConvertBeforeWriting) {
  struct Case {
    BmpBitDepth depth;
    uint16_t bitCount;
    uint32_t colorsUsed;
  } cases[] = {{BmpBitDepth::Bits1, 1, 2},   {BmpBitDepth::Bits4, 4, 16},  {BmpBitDepth::Bits8, 8, 256},
               {BmpBitDepth::Bits16, 16, 0}, {BmpBitDepth::Bits24, 24, 0}, {BmpBitDepth::Bits32, 32, 0}};
  AddPicture("a.bmp");
  settings.SetReplaceWithoutWarning(true);
  for (const auto& c : cases) {
    settings.BmpDepth = c.depth;
    Run();
    const auto bytes = ReadFileBytes(out() / "a_thumb.bmp");
    // Fields of the BMP header, low byte first: bits per pixel at 28, compression at 30, palette
    // entries at 46. For 8 bits, bytes 46 and 47 are 0 and 1, which reads as 256.
    EXPECT_EQ(bytes[28] | bytes[29] << 8, c.bitCount);
    EXPECT_EQ(bytes[30], 0) << "no compression, no masks";
    EXPECT_EQ(bytes[46] | bytes[47] << 8, c.colorsUsed);
  }
}

TEST_P(RunFixture, IcoAndWmfHeaders) {
  AddPicture("a.bmp", Solid(300, 200, {255, 255, 255}));
  settings.Format = OutputFormat::Ico;
  Run();
  auto ico = ReadFileBytes(out() / "a_thumb.ico");
  EXPECT_EQ(ico[6], 0);  // 300: the directory's byte cannot hold it; the image does
  EXPECT_EQ(ico[7], 200);
  settings.SourceFiles.clear();
  AddPicture("b.bmp", Solid(640, 480, {1, 2, 3}));
  settings.Format = OutputFormat::Wmf;
  Run();
  auto wmf = ReadFileBytes(out() / "b_thumb.wmf");
  // Reads a 16-bit value, low byte first. In the placeable WMF header the right edge is at 10, the
  // bottom at 12 and the units per inch at 14; here the two edges equal the picture's width and
  // height.
  auto word = [&](size_t o) { return wmf[o] | wmf[o + 1] << 8; };
  EXPECT_EQ(word(10), 640);
  EXPECT_EQ(word(12), 480);
  EXPECT_EQ(word(14), 96);
}

TEST_P(RunFixture, GifChoicesChangedDuringTheRunApplyToLaterFiles) {
  settings.Format = OutputFormat::Gif;
  settings.GifPalette = 3;  // black and white
  AddPicture("a.bmp", Solid(4, 4, {200, 30, 30}));
  AddPicture("b.bmp", Solid(4, 4, {200, 30, 30}));
  // The hook runs at the run's yield points. Waiting for a's file to exist means a is past its
  // palette step before the choice changes, and b, perhaps already loaded by then, has to use the
  // new one.
  host.onPump = [&](int) {
    if (fs::exists(out() / "a_thumb.gif")) settings.GifPalette = 5;  // netscape, from the menu
  };
  Run();
  const Bitmap a = ReadGif(ReadFileBytes(out() / "a_thumb.gif"));
  const Bitmap b = ReadGif(ReadFileBytes(out() / "b_thumb.gif"));
  EXPECT_EQ(a.pixel(0, 0), (Rgb{0, 0, 0}));
  // The cube's levels are 51 apart: 200 / 51 is 3 whole steps, giving 153, and 30 / 51 is 0.
  EXPECT_EQ(b.pixel(0, 0), (Rgb{153, 0, 0}));  // cube levels 3, 0, 0
}

TEST_P(RunFixture, DeclinedOverwriteWritesNothing) {
  settings.Format = OutputFormat::Jpg;
  AddPicture("a.bmp");
  WriteFileBytes(out() / "a_thumb.jpg", {7, 7, 7});
  Run();
  EXPECT_EQ(host.overwriteWindowsShown, 1);
  EXPECT_EQ(ReadFileBytes(out() / "a_thumb.jpg"), (std::vector<uint8_t>{7, 7, 7}));
}

TEST_P(RunFixture, NoFilterKeepsAPaletteLayoutAndAFilterMakes24Bits) {
  Bitmap pal(4, 4, PixelLayout::Bits8);
  pal.fill({255, 0, 0});
  AddPicture("a.bmp", pal);
  settings.SizeRule = SizeMode::Custom;
  settings.CustomWidth = "2";
  settings.CustomHeight = "2";
  // With 7 the pixels are taken without a filter and stay palette indexes; 6 is a filter, whose
  // mixed colours need not be in the palette, hence 24 bits.
  settings.Filter = 7;
  settings.Format = OutputFormat::Png;  // PNG keeps the picture's own layout
  settings.SetReplaceWithoutWarning(true);
  Run();
  EXPECT_EQ(ReadPng(ReadFileBytes(out() / "a_thumb.png")).layout(), PixelLayout::Bits8);
  settings.Filter = 6;
  Run();
  EXPECT_EQ(ReadPng(ReadFileBytes(out() / "a_thumb.png")).layout(), PixelLayout::Bits24);
}

TEST_P(RunFixture, OneByOneWithAndWithoutAFilter) {
  AddPicture("a.bmp", Solid(30, 20, {5, 6, 7}));
  settings.SizeRule = SizeMode::PixelsKeepAspect;
  settings.SizePixels = "1";
  settings.Filter = 7;
  Run();
  EXPECT_EQ(ReadBmp(ReadFileBytes(out() / "a_thumb.bmp")).width(), 1);
  // Removed so that an empty folder afterwards can mean just one thing: filter 0 failed at 1 x 1
  // and wrote nothing.
  fs::remove(out() / "a_thumb.bmp");
  settings.Filter = 0;
  Run();
  EXPECT_TRUE(Outputs().empty());
}

TEST_P(RunFixture, PictureLogoScaledAndPlaced) {
  AddPicture("a.bmp", Solid(1000, 600, {0, 0, 0}));
  // Scaled to 20 percent of the picture's 1000 pixels the logo is 200 x 50, half its size, so the
  // 2 x 2 white patch at its bottom left becomes the one pixel (790, 589).
  Bitmap logo = Solid(400, 100, {255, 0, 0});
  for (int y = 98; y < 100; ++y)
    for (int x = 0; x < 2; ++x) logo.setPixel(x, y, {255, 255, 255});  // the bottom-left corner is the key
  const fs::path logoPath = src() / "logo.BMP";
  WriteBmp(logoPath, logo);
  settings.SetPictureLogoOn(true);
  settings.PictureLogoPicked = true;
  settings.PictureLogoFile = logoPath.string();
  settings.PictureLogoScaled = true;
  settings.PictureLogoPercent = "20";
  settings.LogoPlace = LogoPosition::BottomRight;
  Run();
  const Bitmap got = ReadBmp(ReadFileBytes(out() / "a_thumb.bmp"));
  // 200 x 50 logo at (1000-200-10, 600-50-10) = (790, 540)
  EXPECT_EQ(got.pixel(789, 560), (Rgb{0, 0, 0}));
  EXPECT_EQ(got.pixel(790 + 5, 540), (Rgb{255, 0, 0}));
  // The last logo pixel: 790 + 199 and 540 + 49. One step to the right lies the margin of 10.
  EXPECT_EQ(got.pixel(989, 589), (Rgb{255, 0, 0}));
  EXPECT_EQ(got.pixel(990, 589), (Rgb{0, 0, 0}));
  EXPECT_EQ(got.pixel(790, 589), (Rgb{0, 0, 0}));  // the key pixel left the picture visible
}

TEST_P(RunFixture, TextLogoPlacementKeyAndClipping) {
  AddPicture("a.bmp", Solid(101, 51, {0, 0, 0}));
  settings.SetTextLogoOn(true);
  // Eight characters at 6 pixels make 48; the two spaces cover columns 24 to 35, and column 25 is
  // probed below.
  settings.TextLogoText = "abcd  ef";  // 48 x 10 with a white gap
  settings.TextLogoColor = 10;         // clRed
  settings.LogoPlace = LogoPosition::Centre;
  settings.SetReplaceWithoutWarning(true);
  Run();
  EXPECT_EQ(rasterizer.lastPixelHeight, 16);  // 12 points at 96 per inch
  Bitmap got = ReadBmp(ReadFileBytes(out() / "a_thumb.bmp"));
  // at (50 - 24, 25 - 5) = (26, 20)
  EXPECT_EQ(got.pixel(27, 20), (Rgb{255, 0, 0}));
  EXPECT_EQ(got.pixel(26, 20), (Rgb{0, 0, 0}));
  EXPECT_EQ(got.pixel(26 + 25, 20), (Rgb{0, 0, 0}));  // the white gap is the key colour
  settings.TextLogoColor = 16;  // clWhite: drawn on a black ground keyed black, so it shows
  Run();
  got = ReadBmp(ReadFileBytes(out() / "a_thumb.bmp"));
  EXPECT_EQ(got.pixel(27, 20), (Rgb{255, 255, 255}));
  EXPECT_EQ(got.pixel(26, 20), (Rgb{0, 0, 0}));
  EXPECT_EQ(got.pixel(26 + 25, 20), (Rgb{0, 0, 0}));
  settings.TextLogoColor = 10;
  // x is -89, so the text loses its first 89 columns and the remaining 91 fill picture columns 0
  // to 90; 91 to 100 are the margin.
  settings.TextLogoText = std::string(30, 'x');  // 180 wide, at TopRight: x = 101 - 180 - 10
  settings.LogoPlace = LogoPosition::TopRight;
  Run();
  got = ReadBmp(ReadFileBytes(out() / "a_thumb.bmp"));
  EXPECT_EQ(got.pixel(0, 10), (Rgb{255, 0, 0}));
  EXPECT_EQ(got.pixel(90, 10), (Rgb{255, 0, 0}));
  EXPECT_EQ(got.pixel(91, 10), (Rgb{0, 0, 0}));
}

TEST_P(RunFixture, EmptyPicturesAndUnknownTypesFailAtLoadAndWriteNothing) {
  settings.SetReplaceWithoutWarning(true);
  WriteFileBytes(src() / "e.pcx", {0, 1, 2});  // the PCX reader gives back no picture for this
  // x.xyz and noext hold valid BMP data: the reader is chosen by extension, not by content.
  WriteBmp(src() / "x.xyz", Solid(4, 4, {1, 2, 3}));  // no reader takes this extension
  WriteBmp(src() / "noext", Solid(4, 4, {1, 2, 3}));
  for (const char* n : {"e.pcx", "x.xyz", "noext"}) settings.SourceFiles.push_back((src() / n).string());
  AddPicture("ok.bmp");
  // Replacing is allowed without a question here, so the failed load alone keeps this file from
  // being overwritten.
  WriteFileBytes(out() / "e_thumb.bmp", {7});  // an earlier output that must survive
  Run();
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Невозможно загрузить файл e.pcx!",
                                                     "Невозможно загрузить файл x.xyz!",
                                                     "Невозможно загрузить файл noext!"}));
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"e_thumb.bmp", "ok_thumb.bmp"}));
  EXPECT_EQ(ReadFileBytes(out() / "e_thumb.bmp"), std::vector<uint8_t>{7});
  ASSERT_EQ(report.files.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(report.files[i].result, FileOutcome::Result::LoadFailed) << i;
    EXPECT_FALSE(report.files[i].reason.empty()) << i;
  }
  EXPECT_EQ(report.Written(), 1);
}

TEST_P(RunFixture, OutputsOfOneRunNeverReplaceEachOther) {
  const Rgb colours[5] = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}};
  // Five formats whose output name would be h_thumb.bmp each time. The PNG entry is a lambda
  // because EncodePng takes a level as well.
  const std::pair<const char*, std::vector<uint8_t> (*)(const Bitmap&)> kinds[5] = {
      {"h.bmp", EncodeBmp}, {"h.pcx", EncodePcx}, {"h.tga", EncodeTga}, {"h.tif", EncodeTiff},
      {"h.png", [](const Bitmap& b) { return EncodePng(b, 9); }}};
  for (int i = 0; i < 5; ++i) {
    WriteFileBytes(src() / kinds[i].first, kinds[i].second(Solid(3, 3, colours[i])));
    settings.SourceFiles.push_back((src() / kinds[i].first).string());
  }
  settings.SetReplaceWithoutWarning(true);
  Run();
  const std::vector<std::string> names = {"h_thumb.bmp", "h_thumb_2.bmp", "h_thumb_3.bmp", "h_thumb_4.bmp",
                                          "h_thumb_5.bmp"};
  ASSERT_EQ(Outputs(), (std::vector<std::string>{"h_thumb.bmp", "h_thumb_2.bmp", "h_thumb_3.bmp", "h_thumb_4.bmp",
                                                 "h_thumb_5.bmp"}));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ReadBmp(ReadFileBytes(out() / names[i])).pixel(0, 0), colours[i]) << names[i];
    EXPECT_EQ(report.files[i].output, (out() / names[i]).string());
    // Names are claimed within a run: the first source gets the plain one, later ones _2 to _5,
    // even with replacing allowed, since that applies to files from before the run.
    EXPECT_EQ(report.files[i].renamed, i > 0);
  }
  // A second run meets files that existed before it: asked once about the
  // first name, then the same five names are kept.
  settings.SetWarnOnCollision(true);
  host.overwrites = {{false, true}};
  Run();
  EXPECT_EQ(host.overwriteTargets, std::vector<std::string>{(out() / "h_thumb.bmp").string()});
  for (int i = 0; i < 5; ++i) {
    // The files on disk do not shift the names: h_thumb_2.bmp already exists, yet the second
    // source is still given it, not _6.
    EXPECT_EQ(report.files[i].result, FileOutcome::Result::Skipped);
    EXPECT_EQ(report.files[i].output, (out() / names[i]).string());
  }
}

TEST_P(RunFixture, ASourceReplacedByAnEarlierOutputIsReadAfterwards) {
  // p.bmp becomes p_thumb.bmp, which is the second source: that file's turn
  // must see the new picture, however far ahead it was read.
  settings.DestinationFolder = src().string();
  settings.SetReplaceWithoutWarning(true);
  AddPicture("p.bmp", Solid(6, 6, {1, 2, 3}));
  AddPicture("p_thumb.bmp", Solid(2, 2, {9, 9, 9}));
  Run();
  // The width of 6 came from p.bmp by way of the new p_thumb.bmp; a copy read too early would give
  // 2.
  EXPECT_EQ(ReadBmp(ReadFileBytes(src() / "p_thumb_thumb.bmp")).width(), 6);
}

// Shrink-only: a picture that fits the target is not resampled (a filter at
// scale 1 would soften it) but still sharpened; a larger one is reduced.
TEST_P(RunFixture, ShrinkOnlyLeavesFittingPicturesUnscaledButSharpened) {
  Bitmap pattern(9, 7, PixelLayout::Bits24);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) pattern.setPixel(x, y, {static_cast<uint8_t>((x % 2) * 200), 90, static_cast<uint8_t>(y * 30)});
  AddPicture("small.bmp", pattern);
  AddPicture("large.bmp", Solid(300, 200, {50, 60, 70}));
  settings.SizeRule = SizeMode::PixelsKeepAspect;
  settings.SizePixels = "100";
  settings.SetReplaceWithoutWarning(true);
  settings.Batch.ShrinkOnly = true;
  struct Case {
    int sharpness;
    bool untouched;
  } cases[] = {{1, true}, {3, false}};
  // 1 leaves the pixels alone and 3 sharpens. The 9 x 7 picture fits within 100 and keeps its size
  // in both; 300 x 200 goes to 100 x 66.67, rounded to 67.
  for (const auto& c : cases) {
    settings.Sharpness = c.sharpness;
    Run();
    ASSERT_EQ(report.Written(), 2);
    const Bitmap small = ReadBmp(ReadFileBytes(out() / "small_thumb.bmp"));
    EXPECT_EQ(small.width(), 9);
    EXPECT_EQ(small.height(), 7);
    EXPECT_EQ(SamePixels(pattern, small) == ::testing::AssertionSuccess(), c.untouched) << c.sharpness;
    const Bitmap large = ReadBmp(ReadFileBytes(out() / "large_thumb.bmp"));
    EXPECT_EQ(large.width(), 100);
    EXPECT_EQ(large.height(), 67);
  }
  // Off, the small picture is enlarged as before.
  settings.Batch.ShrinkOnly = false;
  settings.Sharpness = 1;
  Run();
  EXPECT_EQ(ReadBmp(ReadFileBytes(out() / "small_thumb.bmp")).width(), 100);
}

TEST_P(RunFixture, OutputsGoIntoTheirSubfoldersAndNeverAbove) {
  AddPicture("a.bmp", Solid(4, 4, {1, 1, 1}));
  AddPicture("b.bmp", Solid(4, 4, {2, 2, 2}));
  AddPicture("c.bmp", Solid(4, 4, {3, 3, 3}));
  // One entry per source, by index; an empty one means the destination itself.
  settings.OutputSubfolders = {"x/y", "", "x"};
  Run();
  EXPECT_EQ(report.Written(), 3);
  EXPECT_EQ(ReadBmp(ReadFileBytes(out() / "x/y/a_thumb.bmp")).pixel(0, 0), (Rgb{1, 1, 1}));
  EXPECT_EQ(ReadBmp(ReadFileBytes(out() / "b_thumb.bmp")).pixel(0, 0), (Rgb{2, 2, 2}));
  EXPECT_EQ(ReadBmp(ReadFileBytes(out() / "x/c_thumb.bmp")).pixel(0, 0), (Rgb{3, 3, 3}));

  // A folder that would lead outside the destination refuses the run before anything is written.
  fs::remove_all(out());
  fs::create_directory(out());
  // The bad entry is the second, yet a.bmp is not written either: the folders are checked for the
  // whole list before the first file.
  settings.OutputSubfolders = {"x", "../escape", ""};
  // A new host drops the messages and answers of the run before.
  host = FakeHost();
  Run();
  EXPECT_FALSE(report.started);
  EXPECT_EQ(host.messages, std::vector<std::string>{messages::UnsafeName("../escape")});
  EXPECT_TRUE(fs::is_empty(out()));
  EXPECT_FALSE(fs::exists(tmp.path() / "escape"));

  // A sub-folder that cannot be made is a failed write that names the file.
  settings.OutputSubfolders = {"", "", "blocked/in"};
  // An ordinary file sits where the folder `blocked` would go, so blocked/in cannot be made; a.bmp
  // and b.bmp come earlier and go straight into the destination.
  WriteFileBytes(out() / "blocked", {1});
  host = FakeHost();
  Run();
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.files[2].result, FileOutcome::Result::WriteFailed);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("blocked/in/c_thumb.bmp"), std::string::npos) << host.messages[0];
}

// Each shard does its own files and shows only their messages; numbers and
// _2 renamings are those of the whole list.
TEST_P(RunFixture, ShardsKeepTheNumbersAndNamesOfTheWholeList) {
  const std::pair<const char*, uint8_t> files[] = {
      {"a/same.bmp", 0}, {"b/same.bmp", 10}, {"broken.bmp", 0}, {"c/same.bmp", 30}, {"d/same.bmp", 40}, {"a/last.bmp", 50}};
  for (const auto& [name, red] : files) {
    if (std::string(name) == "broken.bmp") {
      AddBroken(name);
      continue;
    }
    fs::create_directories((src() / name).parent_path());
    AddPicture(name, Solid(3, 3, {red, 0, 0}));
  }
  // Red tells the source: 10 is position 1, 40 is position 4. Numbers count from 1 over the whole
  // list, so they become 2 and 5. The name same.bmp occurs at positions 0, 1, 3 and 4, so position
  // 4 is the fourth and gets _4, though this shard wrote just one of the others.
  struct Case {
    NamingMode naming;
    std::map<std::string, uint8_t> expected;  // output name, red of its picture
  } cases[] = {
      {NamingMode::NumberAuto, {{"2.bmp", 10}, {"5.bmp", 40}}},
      {NamingMode::KeepName, {{"same_2.bmp", 10}, {"same_4.bmp", 40}}},
  };
  for (const auto& c : cases) {
    fs::remove_all(out());
    fs::create_directory(out());
    settings.Naming = c.naming;
    settings.ShardIndex = 1;
    settings.ShardCount = 3;  // positions 1 and 4
    host = FakeHost();
    Run();
    std::map<std::string, uint8_t> written;
    for (const auto& name : Outputs()) written[name] = ReadBmp(ReadFileBytes(out() / name)).pixel(0, 0).r;
    EXPECT_EQ(written, c.expected);
    ASSERT_EQ(report.files.size(), 2u);
    // The report holds the shard's own files, so entry 1 is source 4.
    EXPECT_EQ(report.files[1].source, settings.SourceFiles[4]);
    EXPECT_TRUE(host.messages.empty());  // the broken file is another shard's
    EXPECT_EQ(host.outcomes.size(), 2u);
  }
  settings.ShardIndex = 2;  // positions 2 and 5: the broken file is this shard's
  fs::remove_all(out());
  fs::create_directory(out());
  host = FakeHost();
  Run();
  EXPECT_EQ(report.files[0].result, FileOutcome::Result::LoadFailed);
  // Naming is still KeepName from the last case.
  EXPECT_EQ(Outputs(), std::vector<std::string>{"last.bmp"});
}

TEST_P(RunFixture, WebpOutputReplacesTheWindowsFormatAndIsOpaque) {
  Bitmap alpha(6, 4, PixelLayout::Bits32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      uint8_t* p = alpha.row(y) + 4 * x;
      const bool opaque = x < 3;  // opaque red on the left, transparent black on the right
      p[0] = p[1] = 0;
      p[2] = opaque ? 255 : 0;
      p[3] = opaque ? 255 : 0;
    }
  WriteFileBytes(src() / "clear.webp", EncodeWebp(alpha, 0, true, true));
  settings.SourceFiles.push_back((src() / "clear.webp").string());
  settings.Format = OutputFormat::Png;
  settings.Photo.KeepAlpha = true;  // PNG would keep it; WebP output does not
  settings.Batch.Format = FormatOverride::WebpLossless;
  Run();
  ASSERT_EQ(Outputs(), std::vector<std::string>{"clear_thumb.webp"});
  const Bitmap decoded = DecodeImage(ImageKind::Webp, ReadFileBytes(out() / "clear_thumb.webp"));
  // The stored colour there is black; white shows that alpha was applied and not merely dropped.
  EXPECT_EQ(decoded.pixel(4, 2), (Rgb{255, 255, 255}));  // flattened onto the white background
  EXPECT_EQ(decoded.pixel(1, 2), (Rgb{255, 0, 0}));
}

// One scripted session run with one worker and again with two: a file that
// cannot be read in the middle, the overwrite window answered "Да" with "don't
// ask again", and the size changed from the menu at a yield point part-way.
TEST(RunDriverWorkers, TwoWorkersShowAndWriteWhatOneWorkerDoes) {
  TempDir tmp;
  const fs::path src = tmp.path() / "src", out = tmp.path() / "out";
  fs::create_directories(src);
  JobSettings settings;
  settings.DestinationFolder = out.string();
  settings.Format = OutputFormat::Png;
  settings.SizePixels = "20";
  const char* names[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp", "g.bmp"};
  for (int i = 0; i < 7; ++i) {
    const fs::path p = src / names[i];
    if (i == 2) {
      WriteFileBytes(p, {'B', 'M', 1});
    } else {
      Bitmap b(40, 30, PixelLayout::Bits24);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
          b.setPixel(x, y, {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), static_cast<uint8_t>(i * 30)});
      WriteFileBytes(p, EncodeBmp(b));
    }
    settings.SourceFiles.push_back(p.string());
  }
  BlockTextRasterizer rasterizer;
  TextLogoResources resources;
  resources.rasterizer = &rasterizer;
  resources.colourList = DefaultColourList();

  struct Session {
    std::vector<std::string> calls;
    std::map<std::string, std::vector<uint8_t>> files;
    int keptResponsive = 0;
  };
  // Each session starts from an emptied folder with the two existing outputs put back, its own
  // memory and host, and a copy of the settings, because the hook edits them; nothing of the first
  // session can reach the second.
  auto session = [&](int workers) {
    fs::remove_all(out);
    fs::create_directories(out);
    for (const char* existing : {"d_thumb.png", "e_thumb.png"}) WriteFileBytes(out / existing, {1, 2, 3});
    JobSettings s = settings;
    RunMemory memory;
    FakeHost host;
    host.overwrites = {{true, true}};
    host.onPump = [&](int k) {
      // k counts the yield points, so the 41 depends on how many the run makes per file. Adding or
      // dropping one moves the change to another step; d at 20 and e at 12 below show that it
      // still falls in the fifth file's turn.
      if (k == 41) s.SizePixels = "12";  // the fifth file is loaded, not yet sized
    };
    const RunReport report = RunDriver(s, memory, host, resources, workers).Run();
    EXPECT_TRUE(report.started);
    EXPECT_FALSE(report.stopped);
    Session result{host.calls, {}, host.keptResponsive};
    for (const auto& e : fs::directory_iterator(out)) result.files[e.path().filename().string()] = ReadFileBytes(e.path());
    return result;
  };
  const Session one = session(1);
  const Session two = session(2);
  // The order of host calls is compared, not just their content, and then the bytes of each
  // output.
  EXPECT_EQ(one.calls, two.calls);
  EXPECT_EQ(one.files, two.files);
  // The session did what it set out to: a failure, one window for two existing files, a size change.
  EXPECT_EQ(std::count(one.calls.begin(), one.calls.end(), "message Невозможно загрузить файл c.bmp!"), 1);
  EXPECT_EQ(std::count_if(one.calls.begin(), one.calls.end(),
                          [](const std::string& c) { return c.rfind("overwrite ", 0) == 0; }),
            1);
  ASSERT_EQ(one.files.size(), 6u);
  EXPECT_NE(one.files.at("d_thumb.png"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadPng(one.files.at("d_thumb.png")).width(), 20);
  EXPECT_EQ(ReadPng(one.files.at("e_thumb.png")).width(), 12);
}

// Names the instances after the worker count, 1 and 2; by default they would be numbered from 0.
INSTANTIATE_TEST_SUITE_P(Workers, RunFixture, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace dravonel::test
