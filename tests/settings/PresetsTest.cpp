#include "settings/Presets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/SettingsFiles.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Sources, destination and share of a run: a preset never touches them.
JobSettings WithSources(JobSettings s) {
  s.SourceFiles = {"/in/a.jpg", "/in/sub/b.png"};
  s.OutputSubfolders = {"", "sub"};
  s.ShardIndex = 1;
  s.ShardCount = 3;
  s.SourceFolder = "/in";
  s.DestinationFolder = "/out";
  return s;
}

// Every option away from its default, and texts that only read back when
// their blanks and quotes are kept.
JobSettings EveryOptionChanged() {
  JobSettings s;
  s.Format = OutputFormat::Png;
  s.BmpDepth = BmpBitDepth::Bits8;
  s.Quality = 33;
  s.PngCompression = 4;
  s.GifCompressionKind = ListPosition(GifCompression::Rle);
  s.GifDither = ListPosition(GifDitherMode::Burkes);
  s.GifPalette = ListPosition(GifPaletteMode::Netscape);
  s.Filter = ListPosition(ResampleFilter::Lanczos3);
  s.Sharpness = 4;
  s.Naming = NamingMode::AddWord;
  s.NewWord = " small ";
  s.StartNumber = "007";
  s.FixedName = "\"quoted\"";
  s.SetReplaceWithoutWarning(true);
  s.SizeRule = SizeMode::Custom;
  s.SizePixels = "640";
  s.SizePercent = "25";
  s.SizeCentimetres = "7";
  s.SizeMillimetres = "70";
  s.CustomWidth = "800";
  s.CustomHeight = "";
  s.LogoPlace = LogoPosition::TopRight;
  s.SetTextLogoOn(true);
  s.PictureLogoFile = s.PictureLogoPathText = "/logos/mark one.png";
  s.PictureLogoPicked = true;
  s.PictureLogoScaled = true;
  s.PictureLogoPercent = "15";
  s.TextLogoText = "© Фото = 2026 ";
  s.TextLogoFontSize = 10;
  s.TextLogoFontName = 7;
  s.TextLogoFontStyle = ListPosition(TextStyle::Underlined);
  s.TextLogoColor = 25;  // clBtnFace: a desktop colour, named by its caption
  s.Photo.AutoOrient = false;
  s.Photo.ColourToSrgb = false;
  s.Photo.KeepMetadata = true;
  s.Photo.KeepGps = true;
  s.Photo.Background = Rgb{0x12, 0xab, 0xef};
  s.Photo.KeepAlpha = true;
  s.Batch.ShrinkOnly = true;
  s.Batch.IncludeSubfolders = true;
  s.Batch.Format = FormatOverride::Avif;
  s.Batch.ContinueOnErrors = true;
  s.Batch.RefuseDamaged = true;
  s.Batch.CustomFit = FitMode::Pad;
  s.Batch.Crop = CropMode::Smart;
  s.Batch.NameTemplate = "{name}_{n:03}";
  s.Batch.MaxFileBytes = 250000;
  s.Batch.KeepDates = s.Batch.DateFromExif = s.Batch.ShrinkOnLoad = true;
  return s;
}

// The other values of the keys with several kinds of value: list positions
// naming no entry, the custom and a named colour, a picture logo on.
JobSettings OtherValues() {
  JobSettings s;
  s.GifCompressionKind = kNoListEntry;
  s.Filter = ListPosition(ResampleFilter::NoFilter);
  s.GifDither = kNoListEntry;
  s.SetPictureLogoOn(true);
  s.PictureLogoFile = s.PictureLogoPathText = "logo.png";
  s.PictureLogoPicked = true;
  s.TextLogoColor = 10;  // red
  s.TextLogoFontName = kNoListEntry;
  s.TextLogoFontSize = kNoListEntry;
  s.Naming = NamingMode::FixedNameNumbered;
  s.FixedName = "\"";
  return s;
}

TEST(Presets, BuiltInsStartFromTheDefaults) {
  JobSettings defaults;
  defaults.TextLogoFontName = kBuiltInPresetFontChoice;
  JobSettings web = defaults;
  web.SizePixels = "1600";
  web.Quality = 82;
  web.Sharpness = 2;
  web.Photo.KeepMetadata = true;
  JobSettings email = defaults;
  email.SizePixels = "1024";
  email.Quality = 75;
  JobSettings thumbs = defaults;
  thumbs.SizePixels = "300";
  thumbs.Batch.Format = FormatOverride::Webp;
  thumbs.Quality = 75;
  JobSettings square = defaults;
  square.SizeRule = SizeMode::Custom;
  square.CustomWidth = square.CustomHeight = "1080";
  square.Batch.CustomFit = FitMode::Fill;
  square.Batch.Crop = CropMode::Smart;
  square.Quality = 85;
  const std::pair<const char*, JobSettings> cases[] = {{"web", web}, {"email", email}, {"thumbs", thumbs}, {"square", square}};

  TempDir dir;
  // A user file of a built-in's name changes nothing.
  WriteText(dir / "presets/web.ini", "[Format]\nQuality=10\n");
  std::vector<PresetInfo> expectedList;
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(LoadPreset(dir.path(), name, WithSources(EveryOptionChanged())), WithSources(expected)) << name;
    expectedList.push_back({name, true});
  }
  EXPECT_EQ(ListPresets(dir.path()), expectedList);
  EXPECT_EQ(LoadPreset(dir.path(), "Web", {}).Quality, 82);  // letter case aside
}

TEST(Presets, SavedPresetLoadsBackAsTheOptionsSavedFrom) {
  TempDir dir;
  for (const JobSettings& saved : {EveryOptionChanged(), OtherValues(), JobSettings{}}) {
    SavePreset(dir.path(), "Отпуск 2026", WithSources(saved));
    // Onto the defaults and onto other options alike: the preset names every option.
    for (const JobSettings& start : {JobSettings{}, EveryOptionChanged(), OtherValues()}) {
      EXPECT_EQ(LoadPreset(dir.path(), "Отпуск 2026", WithSources(start)), WithSources(saved));
    }
  }
  EXPECT_EQ(ListPresets(dir.path()).back(), (PresetInfo{"Отпуск 2026", false}));
  // Replaced, not appended to; no temporary file left.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir / "presets")) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"Отпуск 2026.ini"});
}

TEST(Presets, FileIsReadableIniWithDravonelIniSectionsAsThatFileHasThem) {
  JobSettings s;
  s.Quality = 82;
  s.Sharpness = 2;
  s.SizePixels = "1600";
  s.Photo.KeepMetadata = true;
  const std::string text = EncodePreset(s);
  for (const char* line : {"[Format]\nFormat=jpg\nBmpDepth=24\nQuality=82\n", "\nSharpness=2\n", "\nFilter=mitchell\n",
                           "[Size]\nSizeRule=px\nSizePixels=1600\n", "[Name]\nNaming=thumb\n", "\nOverwrite=ask\n",
                           "[Logo]\nPlace=bottom-left\n", "\nGifCompression=unset\n", "\nColour=custom\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // Without the windows' places: a preset is about the pictures.
  const std::string ini = EncodeIniOptions(s.Ini(), false);
  ASSERT_GT(text.size(), ini.size());
  EXPECT_EQ(text.substr(text.size() - ini.size() - 2), "\n\n" + ini);
  EXPECT_EQ(text.find("[Windows]"), std::string::npos);
  JobSettings placed;
  placed.Windows.PreviewMode = PreviewView::Split;
  placed.Windows.PreviewGeometry = {1, 2, 300, 400};
  const WindowOptions kept = placed.Windows;
  DecodePreset(text + "\n[Windows]\nPreviewMode=side\nPreviewGeometry=5,5,500,500\n", placed);
  EXPECT_EQ(placed.Windows, kept);
}

// The file list window's column widths are the window's, not an option, and
// the variants name presets: a preset neither carries them nor resets them.
TEST(Presets, LeaveTheFileListLayoutAndTheVariantsAlone) {
  JobSettings s;
  s.FileList.ColumnWidths = "56,180";
  s.Variants.List = "web=web";
  const std::string text = EncodePreset(s);
  EXPECT_EQ(text.find("FileList"), std::string::npos) << text;
  EXPECT_EQ(text.find("Variants"), std::string::npos) << text;
  JobSettings other;
  other.FileList.ColumnWidths = "70,90,110";
  other.Variants.List = "thumbs=t";
  DecodePreset(text + "\n[FileList]\nColumnWidths=1,2\n[Variants]\nList=email=e\n", other);
  EXPECT_EQ(other.FileList.ColumnWidths, "70,90,110");
  EXPECT_EQ(other.Variants.List, "thumbs=t");
}

// A file written by hand names some options: those are taken, the rest stay.
TEST(Presets, AppliedPresetTakesOnlyWhatItNames) {
  TempDir dir;
  WriteText(dir / "presets/small.ini",
            "; by hand\n[size]\nsizerule = PERCENT\nSizePercent= 40 \n[Batch]\nShrinkOnly=on\n[Logo]\nColour=Lime\n");
  const JobSettings start = WithSources(EveryOptionChanged());
  JobSettings expected = start;
  expected.SizeRule = SizeMode::PercentKeepAspect;
  expected.SizePercent = "40";
  expected.Batch.ShrinkOnly = true;
  expected.TextLogoColor = 11;
  EXPECT_EQ(LoadPreset(dir.path(), "small", start), expected);
}

TEST(Presets, HostileContentKeepsTheStartingValues) {
  struct Case {
    std::string text;
    void (*change)(JobSettings&);  // what the text may change; nothing else changes
  };
  const Case cases[] = {
      {"", nullptr},
      {std::string("\0\xff\xfe[Format\nQuality=3\x00", 20), nullptr},
      {"Quality=10\n", nullptr},  // outside any section
      {"[Format]\nQuality=101\nQuality=-1\nQuality=5.5\nQuality=99999999999\nQuality\nSharpness=0\nSharpness=6\n"
       "PngLevel=10\nFormat=exe\nBmpDepth=2\nGifPalette=rainbow\nFilter=\n",
       nullptr},
      {"[Size]\nSizeRule=inch\n[Name]\nNaming=random\nOverwrite=maybe\n[Logo]\nPlace=middle\nColour=#123456\n"
       "FontSize=13\nFontPosition=-3\nFontStyle=wavy\nPictureLogo=perhaps\n",
       nullptr},
      {"[Format]\nQuality=100\nQuality=oops\n", [](JobSettings& s) { s.Quality = 100; }},
      {"[Logo]\nPictureLogo=true\n", nullptr},  // never both kinds: the text logo, on from the start, stays
      {"[Logo]\nTextLogo=false\nPictureLogo=yes\n", [](JobSettings& s) { s.SetPictureLogoOn(true); }},
      {"[Name]\nOverwrite=ask\n", [](JobSettings& s) { s.SetWarnOnCollision(true); }},
      {"[Size]\nSizePixels=" + std::string(1000, '9') + "\r\nCustomWidth=\"\"\n",
       [](JobSettings& s) {
         s.SizePixels = std::string(1000, '9');  // kept as text; the size rule refuses it when used
         s.CustomWidth = "";
       }},
  };
  for (const Case& c : cases) {
    JobSettings settings = WithSources(EveryOptionChanged());
    JobSettings expected = settings;
    if (c.change) c.change(expected);
    DecodePreset(c.text, settings);
    EXPECT_EQ(settings, expected) << c.text;
  }

  TempDir dir;
  WriteText(dir / "presets/huge.ini", "[Format]\nQuality=1\n" + std::string(kMaxPresetFileBytes, ';'));
  EXPECT_THROW(LoadPreset(dir.path(), "huge", {}), PresetError);
  // Neither a FIFO (which would block a reader) nor a folder is a preset.
  ASSERT_EQ(::mkfifo((dir / "presets/fifo.ini").c_str(), 0600), 0);
  fs::create_directory(dir / "presets/folder.ini");
  for (const char* name : {"fifo", "folder", "missing"}) {
    try {
      LoadPreset(dir.path(), name, {});
      ADD_FAILURE() << name;
    } catch (const PresetError& e) {
      EXPECT_EQ(e.what(), "no preset named '" + std::string(name) + "'");
    }
  }
  EXPECT_EQ(ListPresets(dir.path()).back(), (PresetInfo{"huge", false}));
}

TEST(Presets, NamesThatCouldLeaveTheFolderOrMisleadAreRefused) {
  const std::pair<std::string, PresetNameCheck> cases[] = {
      {"Отпуск 2026", PresetNameCheck::Valid},
      {"a.b_c-d", PresetNameCheck::Valid},
      {"日本 Ελλάδα Ärger", PresetNameCheck::Valid},
      {std::string(64, 'x'), PresetNameCheck::Valid},
      {std::string(32, 'x') + "жжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжж", PresetNameCheck::Valid},  // characters, not bytes
      {"", PresetNameCheck::Empty},
      {std::string(65, 'x'), PresetNameCheck::TooLong},
      {".hidden", PresetNameCheck::LeadingDot},
      {"..", PresetNameCheck::LeadingDot},
      {" web", PresetNameCheck::EdgeSpace},
      {"web ", PresetNameCheck::EdgeSpace},
      {"../up", PresetNameCheck::NotAllowed},
      {"a/b", PresetNameCheck::NotAllowed},
      {"/etc/passwd", PresetNameCheck::NotAllowed},
      {"a\\b", PresetNameCheck::NotAllowed},
      {"line\nbreak", PresetNameCheck::NotAllowed},
      {"tab\there", PresetNameCheck::NotAllowed},
      {std::string("nul\0x", 5), PresetNameCheck::NotAllowed},
      {"esc\x1b[2J", PresetNameCheck::NotAllowed},
      {"a*b", PresetNameCheck::NotAllowed},
      {"\xff", PresetNameCheck::NotAllowed},
      {"\xc0\xaf", PresetNameCheck::NotAllowed},        // an overlong '/'
      {"\xe2\x80\xae" "abc", PresetNameCheck::NotAllowed},  // right-to-left override
      {"\xc2\x85", PresetNameCheck::NotAllowed},        // next line, a C1 control
  };
  TempDir dir;
  for (const auto& [name, check] : cases) {
    EXPECT_EQ(CheckPresetName(name), check) << name;
    if (check == PresetNameCheck::Valid) continue;
    EXPECT_FALSE(DescribePresetNameCheck(check, name).empty());
    EXPECT_THROW(SavePreset(dir.path(), name, {}), PresetError) << name;
    EXPECT_THROW(LoadPreset(dir.path(), name, {}), PresetError) << name;
    EXPECT_THROW(DeletePreset(dir.path(), name), PresetError) << name;
  }
  // A built-in's name, letter case aside, is never a user preset's.
  for (const char* name : {"web", "EMAIL", "Thumbs", "square"}) {
    try {
      SavePreset(dir.path(), name, {});
      ADD_FAILURE() << name;
    } catch (const PresetError& e) {
      EXPECT_NE(std::string(e.what()).find("built-in"), std::string::npos) << e.what();
    }
    EXPECT_THROW(DeletePreset(dir.path(), name), PresetError);
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a refused name wrote something";
}

TEST(Presets, ListAndDelete) {
  TempDir dir;
  for (const char* name : {"zeta", "Alpha", "mid dle"}) SavePreset(dir.path(), name, {});
  // Files that are no presets of ours.
  for (const char* file : {".hidden.ini", "bad*name.ini", "notes.txt", "EMAIL.ini", ".x.ini.123.tmp"}) {
    WriteText(dir / "presets" / file, "[Format]\n");
  }
  fs::create_directory(dir / "presets/folder.ini");
  const std::vector<PresetInfo> expected = {{"web", true},      {"email", true},   {"thumbs", true}, {"square", true},
                                            {"Alpha", false},   {"mid dle", false}, {"zeta", false}};
  EXPECT_EQ(ListPresets(dir.path()), expected);

  DeletePreset(dir.path(), "mid dle");
  EXPECT_FALSE(fs::exists(dir / "presets/mid dle.ini"));
  EXPECT_THROW(DeletePreset(dir.path(), "mid dle"), PresetError);
  EXPECT_THROW(DeletePreset(dir.path(), "folder"), PresetError);
  EXPECT_TRUE(fs::is_directory(dir / "presets/folder.ini"));
  EXPECT_EQ(ListPresets(dir.path()).size(), expected.size() - 1);
  EXPECT_EQ(ListPresets(dir / "nowhere").size(), 4u);
}

TEST(Presets, FailedWriteIsReportedAndKeepsThePreviousFile) {
  TempDir dir;
  JobSettings first;
  first.Quality = 11;
  SavePreset(dir.path(), "p", first);
  fs::create_directories(dir / "presets/q.ini/inside");  // a folder where the file goes
  EXPECT_THROW(SavePreset(dir.path(), "q", first), PresetError);
  WriteText(dir / "file", "");
  EXPECT_THROW(SavePreset(dir / "file", "p", first), PresetError);  // the settings "folder" is a file
  EXPECT_EQ(LoadPreset(dir.path(), "p", {}).Quality, 11);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "presets")) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"p.ini", "q.ini"}));
}

}  // namespace
}  // namespace dravonel
