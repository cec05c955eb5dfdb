// The command line in-process: arguments to JobSettings, and refusals.

#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "qt/FontList.h"
#include "settings/Presets.h"
#include "settings/SettingsFiles.h"
#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

using cli::CliOptions;
using cli::ParseCliOptions;
using cli::UsageError;

// Calls ParseCliOptions inside the test process with argument lists and examines either the
// CliOptions it returns or the UsageError it throws. Accepted and refused arguments are held in
// tables, each walked by one loop. The tests for settings files and presets first write them to a
// scratch folder, then parse a command line that names them, to show which source wins for each
// value. The second argument of ParseCliOptions tells whether someone is at a terminal to answer
// questions, which changes the default overwrite mode.
struct OptionCase {
  std::vector<std::string> args;
  std::function<void(const CliOptions&)> check;
};

TEST(CliOptions, ArgumentsBecomeSettings) {
  TempDir dir;
  const std::string logo = (dir / "logo.bmp").string();
  // The logo has to exist before parsing, because a missing logo file is refused. These two bytes
  // are enough for the parser to accept it.
  WriteFileBytes(logo, {'B', 'M'});
  const OptionCase cases[] = {
      {{"--format", "png"}, [](const CliOptions& o) { EXPECT_EQ(o.settings.Format, OutputFormat::Png); }},
      {{"--format=TIFF"}, [](const CliOptions& o) { EXPECT_EQ(o.settings.Format, OutputFormat::Tif); }},
      {{"--format", "webp-lossless"},
       [](const CliOptions& o) { EXPECT_EQ(o.settings.Batch.Format, FormatOverride::WebpLossless); }},
      {{"--format", "avif", "--format", "png"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.settings.Format, OutputFormat::Png);
         // The earlier avif is held in the batch override, apart from the ordinary format. Giving
         // png afterwards has to clear that override as well as set Format, or both choices would
         // be in force at once.
         EXPECT_EQ(o.settings.Batch.Format, FormatOverride::None);
       }},
      {{"--auto-orient", "OFF", "--colour-profile", "off", "--keep-metadata", "--keep-gps", "--background", "#102030",
        "--keep-alpha"},
       [](const CliOptions& o) {
         // Building a full IniOptions and comparing it whole also shows that the switches not
         // given keep their defaults. The capital OFF in the arguments shows that case does not
         // matter.
         IniOptions expected;
         expected.Photo.AutoOrient = expected.Photo.ColourToSrgb = false;
         expected.Photo.KeepMetadata = expected.Photo.KeepGps = expected.Photo.KeepAlpha = true;
         expected.Photo.Background = Rgb{0x10, 0x20, 0x30};
         EXPECT_EQ(o.settings.Ini(), expected);
       }},
      {{}, [](const CliOptions& o) { EXPECT_EQ(o.settings.Ini(), IniOptions{}); }},
      {{"--shrink-only", "-r0", "--files-from", "-", "--shard", "3/8"},
       [](const CliOptions& o) {
         // The bundled "-r0" is two short flags: r turns on the subfolders and 0 turns on
         // nulSeparated.
         EXPECT_TRUE(o.settings.Batch.ShrinkOnly);
         EXPECT_TRUE(o.settings.Batch.IncludeSubfolders);
         EXPECT_TRUE(o.nulSeparated);
         EXPECT_EQ(o.filesFrom, "-");
         // Shards are counted from one on the command line and from zero in the settings, so "3/8"
         // is stored as index 2 of 8.
         EXPECT_EQ(o.settings.ShardIndex, 2);
         EXPECT_EQ(o.settings.ShardCount, 8);
       }},
      {{"--bmp-depth", "16"}, [](const CliOptions& o) { EXPECT_EQ(o.settings.BmpDepth, BmpBitDepth::Bits16); }},
      {{"--quality", "0", "--png-level", "3"},
       [](const CliOptions& o) {
         // Zero is a valid quality, the lowest of the range 0..100, and must not be taken for "not
         // given".
         EXPECT_EQ(o.settings.Quality, 0);
         EXPECT_EQ(o.settings.PngCompression, 3);
       }},
      {{"--gif-palette", "netscape", "--gif-dither", "burkes", "--gif-compression", "rle"},
       [](const CliOptions& o) {
         // Named choices are stored as numbers, each in its own numbering: netscape and burkes
         // both come out as 5 but have nothing else in common.
         EXPECT_EQ(o.settings.GifPalette, 5);
         EXPECT_EQ(o.settings.GifDither, 5);
         EXPECT_EQ(o.settings.GifCompressionKind, 1);
       }},
      {{"--filter", "none", "--sharpness", "5"},
       [](const CliOptions& o) {
         // Turning the filter off is stored as 7, not as zero, and the sharpness given beside it
         // is still kept.
         EXPECT_EQ(o.settings.Filter, 7);
         EXPECT_EQ(o.settings.Sharpness, 5);
       }},
      {{"--size", "custom:40X30"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.settings.SizeRule, SizeMode::Custom);
         // Sizes stay as text in the settings, so the comparison is with "40" and not 40. The
         // capital X in "40X30" is accepted as the separator.
         EXPECT_EQ(o.settings.CustomWidth, "40");
         EXPECT_EQ(o.settings.CustomHeight, "30");
       }},
      {{"--size", "mm:20"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.settings.SizeRule, SizeMode::MillimetresKeepAspect);
         EXPECT_EQ(o.settings.SizeMillimetres, "20");
       }},
      {{"--size", "none"}, [](const CliOptions& o) { EXPECT_EQ(o.settings.SizeRule, SizeMode::NoResize); }},
      {{"--naming", "from:-2"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.settings.Naming, NamingMode::NumberFrom);
         // A negative start is allowed and is kept as text, sign included.
         EXPECT_EQ(o.settings.StartNumber, "-2");
       }},
      {{"--naming", "fixed:holi.day"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.settings.Naming, NamingMode::FixedNameNumbered);
         // The dot belongs to the name: nothing after it is cut off as an extension.
         EXPECT_EQ(o.settings.FixedName, "holi.day");
       }},
      {{"--text", "Тест", "--font-size", "72", "--font-style", "underline", "--place", "centre", "--color", "#0A0b0C"},
       [](const CliOptions& o) {
         EXPECT_TRUE(o.settings.TextLogoOn);
         EXPECT_EQ(o.settings.TextLogoText, "Тест");
         // The settings hold a choice number, not the size itself: 72 is stored as 15.
         EXPECT_EQ(o.settings.TextLogoFontSize, 15);
         EXPECT_EQ(o.settings.TextLogoFontStyle, 3);
         EXPECT_EQ(o.settings.LogoPlace, LogoPosition::Centre);
         EXPECT_EQ(o.settings.TextLogoColor, 0);
         // The colour is carried in customColour, outside the job settings, where TextLogoColor is
         // 0. Hex digits of either case are read, so #0A0b0C gives 10, 11, 12.
         EXPECT_EQ(o.customColour, (Rgb{10, 11, 12}));
       }},
      // The options act in the order given: the later logo kind wins.
      {{"--text", "x", "--logo", logo},
       [](const CliOptions& o) {
         EXPECT_TRUE(o.settings.PictureLogoOn);
         EXPECT_FALSE(o.settings.TextLogoOn);
       }},
      {{"-o", "A", "a.png", "--output", "B", "b.png", "--", "-c.png"},
       [](const CliOptions& o) {
         EXPECT_EQ(o.output, "B");
         // File names are gathered in order from between the options. After "--" a leading dash no
         // longer marks an option, so "-c.png" is a file.
         EXPECT_EQ(o.files, (std::vector<std::string>{"a.png", "b.png", "-c.png"}));
       }},
      {{"-qj3", "--stop-on-error"},
       [](const CliOptions& o) {
         EXPECT_TRUE(o.quiet);
         // A short option may carry its value in the same word, after other flags: "-qj3" is quiet
         // plus three jobs.
         EXPECT_EQ(o.jobs, 3);
         EXPECT_EQ(o.onError, cli::ErrorMode::Stop);
       }},
      {{}, [](const CliOptions& o) {
         EXPECT_EQ(o.onError, cli::ErrorMode::Continue);
         EXPECT_EQ(o.overwrite, cli::OverwriteMode::No);  // no terminal here
         EXPECT_TRUE(o.settings.WarnOnCollision);
         EXPECT_EQ(o.settings.TextLogoFontName, 0);
       }},
      {{"--overwrite", "yes"},
       [](const CliOptions& o) {
         // Two flags describe the same choice and have to move together, one on and the other off.
         EXPECT_TRUE(o.settings.ReplaceWithoutWarning);
         EXPECT_FALSE(o.settings.WarnOnCollision);
       }},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    // The checks are lambdas in the table, so a failure inside one would not say which row it came
    // from. The trace adds the row's arguments to the report.
    SCOPED_TRACE(line);
    c.check(ParseCliOptions(c.args, false));
  }
  // The same empty command line gives No without a terminal and Ask with one.
  EXPECT_EQ(ParseCliOptions({}, true).overwrite, cli::OverwriteMode::Ask);
  // A list read from standard input leaves no one there to answer.
  EXPECT_EQ(ParseCliOptions({"--files-from", "-"}, true).overwrite, cli::OverwriteMode::No);
}

TEST(CliOptions, RefusalsSayWhatIsWrong) {
  // Each row pairs the arguments with a piece of the expected message. The older spelling --colour
  // is reported under the name --colour-profile. Where --preset and --settings are given together,
  // the clash is what has to be reported, although the settings file named does not exist either.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--format", "heic"}, "invalid value 'heic' for --format (expected one of: bmp, jpg, gif"},
      {{"--frobnicate"}, "frobnicate"},
      {{"--auto-orient", "yes"}, "invalid value 'yes' for --auto-orient (on or off)"},
      {{"--colour-profile", "p3"}, "for --colour-profile (srgb or off)"},
      {{"--colour", "p3"}, "for --colour-profile (srgb or off)"},
      {{"--background", "mauve"}, "white, black or #RRGGBB"},
      {{"--quality"}, "quality"},
      {{"--quality", "101"}, "expected 0..100"},
      {{"--size", "px:0"}, "--size"},
      {{"--size", "custom:40"}, "custom:WxH"},
      {{"--naming", "word:a/b"}, "may not contain '/'"},
      {{"--naming", "from:1.5"}, "naming from"},
      {{"--color", "mauve"}, "#RRGGBB"},
      {{"--logo", "/nonexistent/logo.png"}, "logo file not found"},
      {{"--text", ""}, "non-empty"},
      {{"--settings", "/nonexistent/Setting.dat"}, "settings file /nonexistent/Setting.dat: File not found."},
      {{"--preset", "web", "--settings", "/nonexistent/Setting.dat"}, "--preset and --settings"},
      {{"--save-preset", "../up"}, "preset name '../up' may hold only letters, digits"},
      {{"--save-preset", "Web"}, "'Web' is a built-in preset and cannot be replaced"},
      {{"--preset", ".."}, "may not begin with '.'"},
  };
  for (const auto& [args, text] : cases) {
    try {
      ParseCliOptions(args, false);
      // Reached only when nothing was thrown. It names the first argument, so a row needs at least
      // one.
      ADD_FAILURE() << args[0] << " was accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  }
}

TEST(CliOptions, SettingsFileFirstThenOptionsAndItsCollisionBox) {
  TempDir dir;
  JobSettings saved;
  saved.Format = OutputFormat::Gif;
  saved.Quality = 80;
  // Without a settings file the font choice is 0, so a 3 after parsing can only have come from the
  // file.
  saved.TextLogoFontName = 3;
  saved.SetReplaceWithoutWarning(true);
  WriteSettingsFile(saved, dir / "Setting.dat");
  const std::string file = (dir / "Setting.dat").string();
  // --quality stands before --settings on purpose: the file holds 80, yet the result has to be 90,
  // because the file is applied first wherever it is named.
  const CliOptions o = ParseCliOptions({"--quality", "90", "--settings", file}, false);
  EXPECT_EQ(o.settings.Format, OutputFormat::Gif);
  EXPECT_EQ(o.settings.Quality, 90);
  EXPECT_EQ(o.settings.TextLogoFontName, 3);
  // The file's choice to replace stands unless --overwrite says otherwise.
  EXPECT_EQ(o.overwrite, cli::OverwriteMode::Yes);
  // An explicit --overwrite no also has to turn the warning back on in the settings, not just
  // change the mode.
  EXPECT_TRUE(ParseCliOptions({"--settings", file, "--overwrite", "no"}, false).settings.WarnOnCollision);
  // Dravonel.ini beside the file comes with it.
  IniOptions ini;
  ini.Photo.KeepMetadata = true;
  ini.Batch.Format = FormatOverride::Avif;
  // Written only now, so the parses above ran with Setting.dat alone in the folder.
  WriteIniOptions(ini, dir.path());
  EXPECT_EQ(ParseCliOptions({"--settings", file}, false).settings.Ini(), ini);
  // A bare file name has an empty parent path, so the current folder has to be given as ".".
  EXPECT_EQ(cli::SettingsFileFolder("Setting.dat"), std::filesystem::path("."));
  WriteFileBytes(dir / "short.dat", {1, 2, 3});
  try {
    ParseCliOptions({"--settings", (dir / "short.dat").string()}, false);
    ADD_FAILURE();
  } catch (const UsageError& e) {
    // The reader's own reason for the three-byte file has to survive inside the UsageError.
    EXPECT_NE(std::string(e.what()).find("Read beyond end of file."), std::string::npos) << e.what();
  }
}

// A preset is applied first, wherever it stands, as a settings file is; its
// collision box decides the overwrite mode unless --overwrite is given.
TEST(CliOptions, PresetFirstThenOptions) {
  TempDir dir;
  // Has to come before any parsing here, since --preset looks in this folder. The assertion stops
  // the test if the variable cannot be set, before it could turn to another settings folder.
  ASSERT_EQ(::setenv("DRAVONEL_SETTINGS_DIR", dir.path().c_str(), 1), 0);
  JobSettings saved;
  saved.Format = OutputFormat::Gif;
  saved.Quality = 80;
  saved.Batch.ShrinkOnly = true;
  saved.SetReplaceWithoutWarning(true);
  SavePreset(dir.path(), "gifs", saved);

  CliOptions o = ParseCliOptions({"--quality", "90", "--preset", "gifs"}, false);
  EXPECT_EQ(o.settings.Format, OutputFormat::Gif);
  EXPECT_EQ(o.settings.Quality, 90);
  EXPECT_TRUE(o.settings.Batch.ShrinkOnly);
  EXPECT_EQ(o.overwrite, cli::OverwriteMode::Yes);
  EXPECT_EQ(ParseCliOptions({"--preset", "gifs", "--overwrite", "no"}, false).overwrite, cli::OverwriteMode::No);

  o = ParseCliOptions({"--size", "px:640", "--preset", "web"}, false);
  EXPECT_EQ(o.settings.SizePixels, "640");
  // Only the size was given by hand, so 82 comes from the built-in preset, while the 640 above
  // replaces the preset's own size.
  EXPECT_EQ(o.settings.Quality, 82);
  EXPECT_TRUE(o.settings.Photo.KeepMetadata);
  EXPECT_EQ(o.settings.TextLogoFontName, kInitialFontChoice);

  try {
    ParseCliOptions({"--preset", "nope"}, false);
    ADD_FAILURE();
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "no preset named 'nope'");
  }
  // Letters outside the Latin alphabet and spaces are accepted in a preset name.
  EXPECT_EQ(ParseCliOptions({"--save-preset", "Отпуск 2026"}, false).savePreset, "Отпуск 2026");
  EXPECT_EQ(ParseCliOptions({"--list-presets"}, false).settingsFolder, dir.path());
  ::unsetenv("DRAVONEL_SETTINGS_DIR");
}

// --colour-profile's earlier name sets the same switch, in every spelling and
// mixed with the new one (the last given wins).
TEST(CliOptions, OldColourNameSetsTheColourProfileSwitch) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--colour-profile", "off"}, false},
      {{"--colour", "off"}, false},
      {{"--colour=OFF"}, false},
      {{"--colour-profile=srgb"}, true},
      {{"--colour", "sRGB"}, true},
      {{"--colour", "off", "--colour-profile", "srgb"}, true},
      {{"--colour-profile", "srgb", "--colour", "off"}, false},
  };
  for (const auto& [args, toSrgb] : cases) {
    const std::string line = ::testing::PrintToString(args);
    const CliOptions o = ParseCliOptions(args, false);
    EXPECT_EQ(o.settings.Photo.ColourToSrgb, toSrgb) << line;
    IniOptions expected;
    expected.Photo.ColourToSrgb = toSrgb;
    // The whole comparison shows that the switch changes and nothing beside it does, under either
    // name.
    EXPECT_EQ(o.settings.Ini(), expected) << line;
  }
}

TEST(CliOptions, HelpNamesEveryOptionAndThePipelinesMessages) {
  const std::string help = cli::CliHelpText();
  for (const char* option : {"--output", "--settings", "--save-settings", "--format", "--bmp-depth", "--quality",
                             "--png-level", "--gif-palette", "--gif-dither", "--gif-compression", "--size", "--filter",
                             "--sharpness", "--naming", "--overwrite", "--logo", "--logo-percent", "--text", "--font",
                             "--font-size", "--font-style", "--color", "--place", "--list-fonts", "--jobs",
                             "--stop-on-error", "--ask-on-error", "--lang", "--quiet", "--help", "--version", "--auto-orient",
                             "--colour-profile", "--keep-metadata", "--keep-gps", "--background", "--keep-alpha",
                             "--shrink-only", "--recursive", "--files-from", "--null", "--shard", "--preset",
                             "--save-preset", "--list-presets"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // The old name of --colour-profile is accepted but not offered beside --color.
  EXPECT_EQ(help.find("--colour "), std::string::npos);
  // The space and the comma end the searched word, so --colour-profile does not count as a match.
  // Both are tried because either may follow an option's name in the help.
  EXPECT_EQ(help.find("--colour,"), std::string::npos);
  EXPECT_NE(help.find("mitchell"), std::string::npos);
  // The line break is part of the searched text, so wrapping this sentence of the help differently
  // makes the test fail.
  EXPECT_NE(help.find("come from\nthe conversion pipeline"), std::string::npos);
}

}  // namespace
}  // namespace dravonel::test
