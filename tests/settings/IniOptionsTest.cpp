#include "settings/IniOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/SettingsFiles.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

IniOptions NonDefault() {
  IniOptions s;
  s.Photo.AutoOrient = false;
  s.Photo.ColourToSrgb = false;
  s.Photo.KeepMetadata = true;
  s.Photo.KeepGps = true;
  s.Photo.Background = Rgb{0x12, 0xab, 0xef};
  s.Photo.KeepAlpha = true;
  s.Batch.ShrinkOnly = true;
  s.Batch.IncludeSubfolders = true;
  s.Batch.Format = FormatOverride::WebpLossless;
  s.Batch.ContinueOnErrors = true;
  s.Batch.RefuseDamaged = true;
  s.Batch.CustomFit = FitMode::Fill;
  s.Batch.Crop = CropMode::Smart;
  s.Batch.NameTemplate = "{date}_{name}_{n:03}";
  s.Batch.MaxFileBytes = 200000;
  s.Batch.KeepDates = s.Batch.DateFromExif = s.Batch.ShrinkOnLoad = true;
  s.Windows.PreviewGeometry = {-1200, 40, 900, 640};
  s.Windows.PreviewMode = PreviewView::Split;
  s.Windows.PreviewZoom = PreviewScale::Actual;
  s.FileList.ColumnWidths = "56,180,240,60,90,80,200";
  s.Variants.List = "web=web|thumbs=small/thumbs";
  return s;
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(IniOptions, DefaultsKeepOriginalOutputsExceptTheMends) {
  const IniOptions s;
  EXPECT_TRUE(s.Photo.AutoOrient);
  EXPECT_TRUE(s.Photo.ColourToSrgb);
  EXPECT_FALSE(s.Photo.KeepMetadata);
  EXPECT_FALSE(s.Photo.KeepGps);
  EXPECT_EQ(s.Photo.Background, (Rgb{255, 255, 255}));
  EXPECT_FALSE(s.Photo.KeepAlpha);
}

TEST(IniOptions, WrittenFileReadsBackAndIsPlainIni) {
  TempDir dir;
  WriteIniOptions(NonDefault(), dir.path());
  EXPECT_EQ(ReadIniOptions(dir.path()), NonDefault());
  EXPECT_FALSE(fs::exists(dir / "Dravonel.ini.tmp"));
  const std::string text = EncodeIniOptions(NonDefault());
  EXPECT_EQ(text,
            "[Photos]\nAutoOrient=false\nColourToSrgb=false\nKeepMetadata=true\nKeepGps=true\n"
            "Background=#12abef\nKeepAlpha=true\n\n[Batch]\nShrinkOnly=true\nIncludeSubfolders=true\n"
            "OutputFormat=webp-lossless\nContinueOnErrors=true\nRefuseDamaged=true\nCustomSize=fill\nCrop=smart\n"
            "NameTemplate={date}_{name}_{n:03}\nMaxFileSize=200k\nKeepDates=true\nDateFromExif=true\n"
            "ShrinkOnLoad=true\n\n[Windows]\nPreviewGeometry=-1200,40,900,640\nPreviewMode=split\n"
            "PreviewZoom=100\n\n[FileList]\nColumnWidths=56,180,240,60,90,80,200\n\n"
            "[Variants]\nList=web=web|thumbs=small/thumbs\n");
  // A preset leaves the windows' sections out; the other sections stay the same bytes.
  EXPECT_EQ(EncodeIniOptions(NonDefault(), false), text.substr(0, text.find("\n[Windows]")));
  EXPECT_EQ(EncodeIniOptions(IniOptions{}).substr(EncodeIniOptions(IniOptions{}, false).size()),
            "\n[Windows]\nPreviewGeometry=0,0,0,0\nPreviewMode=side\nPreviewZoom=fit\n");
  // A file list never laid out and no variants add no section of their own.
  EXPECT_EQ(EncodeIniOptions(IniOptions{}).find("[FileList]"), std::string::npos);
  EXPECT_EQ(EncodeIniOptions(IniOptions{}).find("[Variants]"), std::string::npos);
  // Writing again replaces the file's content, it does not append.
  WriteIniOptions(IniOptions{}, dir.path());
  EXPECT_EQ(ReadIniOptions(dir.path()), IniOptions{});
}

TEST(IniOptions, MissingOrDamagedFileGivesDefaults) {
  TempDir dir;
  EXPECT_EQ(ReadIniOptions(dir.path()), IniOptions{});
  EXPECT_EQ(ReadIniOptions(dir / "no such folder"), IniOptions{});
  fs::create_directory(dir / "Dravonel.ini");  // a folder of that name is no file
  EXPECT_EQ(ReadIniOptions(dir.path()), IniOptions{});
  fs::remove(dir / "Dravonel.ini");
  WriteText(dir / "Dravonel.ini", std::string("\0\xff\xfe garbage\n[Photos\nAutoOrient", 25));
  EXPECT_EQ(ReadIniOptions(dir.path()), IniOptions{});
  // Far larger than any settings file: not read at all.
  WriteText(dir / "Dravonel.ini", "[Photos]\nAutoOrient=false\n" + std::string(2 << 20, ';'));
  EXPECT_EQ(ReadIniOptions(dir.path()), IniOptions{});
}

TEST(IniOptions, DecodingTakesWhatItUnderstandsAndDefaultsTheRest) {
  struct Case {
    const char* text;
    IniOptions expected;
  };
  IniOptions orientOff;
  orientOff.Photo.AutoOrient = false;
  IniOptions black;
  black.Photo.Background = Rgb{0, 0, 0};
  IniOptions metadataOn;
  metadataOn.Photo.KeepMetadata = true;
  IniOptions avif;
  avif.Batch.Format = FormatOverride::Avif;
  IniOptions padded;
  padded.Batch.CustomFit = FitMode::Pad;
  padded.Batch.Crop = CropMode::Smart;
  IniOptions limited;
  limited.Batch.MaxFileBytes = 1500000;
  limited.Batch.NameTemplate = "a = b";
  IniOptions placed;
  placed.Windows.PreviewGeometry = {10, -20, 800, 600};
  placed.Windows.PreviewMode = PreviewView::Split;
  const Case cases[] = {
      {"", {}},
      {"[Photos]\nAutoOrient=false\n", orientOff},
      {"\xEF\xBB\xBF[photos]\r\n  autoorient = OFF \r\n", orientOff},  // BOM, CRLF, case, spaces
      {"AutoOrient=false\n", {}},                                          // outside any section
      {"[Other]\nAutoOrient=false\n[Photos]\n", {}},                       // another section's key
      {"[Photos]\nAutoOrient=maybe\nBackground=#12345\n", {}},             // values it cannot read
      {"[Photos]\n; AutoOrient=false\nUnknown=1\nAutoOrient\n", {}},       // comment, unknown key, no value
      {"[Photos]\nBackground=black\n", black},
      {"[Photos]\nKeepMetadata=1\nKeepMetadata=true\n", metadataOn},
      {"[Photos]\nAutoOrient=false\n[Other]\nAutoOrient=true\n", orientOff},
      {"[Batch]\nOutputFormat=AVIF\n", avif},
      {"[Batch]\nOutputFormat=gif\n[Photos]\nOutputFormat=avif\n", {}},  // unknown word; wrong section
      {"[Batch]\nCustomSize=PAD\nCrop=smart\n", padded},
      {"[Batch]\nCustomSize=squash\nCrop=left\nMaxFileSize=12q\nMaxFileSize=-5\n", {}},
      {"[Batch]\nMaxFileSize=1.5M\nMaxFileSize=1500k\nNameTemplate= a = b \n", limited},
      {"[Windows]\nPreviewGeometry= 10, -20,800 ,600\nPreviewMode=SPLIT\nPreviewZoom=fit\n", placed},
      // Not a place: too few or many numbers, a negative size, junk, numbers beyond any desktop.
      {"[Windows]\nPreviewGeometry=1,2,3\nPreviewGeometry=1,2,3,4,5\nPreviewGeometry=1,2,-3,4\n"
       "PreviewGeometry=a,b,c,d\nPreviewGeometry=1,2,3,99999999999\nPreviewGeometry=1,,3,4\n"
       "PreviewMode=both\nPreviewZoom=200\n",
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeIniOptions(c.text), c.expected) << c.text;
  }
}

TEST(IniOptions, ColourSyntax) {
  struct Case {
    const char* text;
    bool ok;
    Rgb colour;
  };
  const Case cases[] = {
      {"white", true, {255, 255, 255}}, {"BLACK", true, {0, 0, 0}},  {"#FF8000", true, {255, 128, 0}},
      {"0a0b0c", true, {10, 11, 12}},   {"#fff", false, {}},         {"#12345g", false, {}},
      {"", false, {}},                  {"red", false, {}},          {"#1234567", false, {}},
  };
  for (const Case& c : cases) {
    Rgb colour{1, 2, 3};
    EXPECT_EQ(ParseColour(c.text, colour), c.ok) << c.text;
    EXPECT_EQ(colour, c.ok ? c.colour : (Rgb{1, 2, 3})) << c.text;
  }
  EXPECT_EQ(FormatColour(Rgb{255, 128, 0}), "#ff8000");
}

TEST(IniOptions, WriteFailureIsReportedAndLeavesNoTemporaryFile) {
  TempDir dir;
  try {
    WriteIniOptions(NonDefault(), dir / "missing");
    FAIL() << "no error for a missing folder";
  } catch (const SettingsFileError& e) {
    EXPECT_STREQ(e.what(), "Invalid filename");
  }
  // A folder standing where the file goes cannot be replaced.
  fs::create_directories(dir / "Dravonel.ini" / "inside");
  EXPECT_THROW(WriteIniOptions(NonDefault(), dir.path()), SettingsFileError);
  EXPECT_TRUE(fs::is_directory(dir / "Dravonel.ini" / "inside"));
  EXPECT_FALSE(fs::exists(dir / "Dravonel.ini.tmp"));
}

}  // namespace
}  // namespace dravonel
