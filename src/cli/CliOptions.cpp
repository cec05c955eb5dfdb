#include "cli/CliOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "batch/OutputNaming.h"
#include "batch/NameTemplate.h"
#include "cli/AsciiLower.h"
#include "platform/HexColour.h"
#include "settings/ValueChecks.h"
#include "qt/FontList.h"
#include "settings/Presets.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsFolder.h"

namespace dravonel::cli {

namespace fs = std::filesystem;

namespace {

// The keywords of a declared list, as --help shows them (aliases are accepted but not shown).
template <typename T, size_t N>
std::string Words(const std::array<Choice<T>, N>& list, std::string (*suffix)(T) = nullptr) {
  std::string out;
  for (const auto& c : list) out += (out.empty() ? "" : ", ") + std::string(c.keyword) + (suffix ? suffix(c.value) : "");
  return out;
}

template <typename T, size_t N>
const Choice<T>* Find(const std::array<Choice<T>, N>& list, const std::string& text) {
  const std::string key = AsciiLower(text);
  for (const auto& c : list) {
    if (key == c.keyword || (!c.alias.empty() && key == c.alias)) return &c;
  }
  return nullptr;
}

template <typename T, size_t N>
const Choice<T>& Choose(const std::string& option, const std::string& text, const std::array<Choice<T>, N>& list) {
  if (const Choice<T>* c = Find(list, text)) return *c;
  throw UsageError("invalid value '" + text + "' for --" + option + " (expected one of: " + Words(list) + ")");
}

// A list entry's position, as the settings keep it.
template <typename T, size_t N>
int32_t PositionOf(const std::array<Choice<T>, N>& list, const Choice<T>& entry) {
  return static_cast<int32_t>(&entry - list.data());
}

inline constexpr std::array<Choice<OverwriteMode>, 3> kOverwriteModes = {{
    {OverwriteMode::Ask, "", "ask"},
    {OverwriteMode::Yes, "", "yes"},
    {OverwriteMode::No, "", "no"},
}};

std::string SizeArgument(SizeMode mode) {
  switch (mode) {
    case SizeMode::Custom: return ":WxH";
    case SizeMode::NoResize: return "";
    default: return ":N";
  }
}

std::string NamingArgument(NamingMode mode) {
  switch (mode) {
    case NamingMode::NumberFrom: return ":N";
    case NamingMode::AddWord: return ":W";
    case NamingMode::FixedNameNumbered: return ":NAME";
    default: return "";
  }
}

int ParseInt(const std::string& option, const std::string& text, int lo, int hi) {
  int32_t v = 0;
  if (!ParseWholeNumber(text, v) || v < lo || v > hi) {
    throw UsageError("invalid value '" + text + "' for --" + option + " (expected " + std::to_string(lo) + ".." +
                     std::to_string(hi) + ")");
  }
  return v;
}

// Splits "rule:value"; `hasValue` tells whether a colon was there.
std::pair<std::string, std::string> Rule(const std::string& text, bool& hasValue) {
  const size_t colon = text.find(':');
  hasValue = colon != std::string::npos;
  return {AsciiLower(text.substr(0, colon)), hasValue ? text.substr(colon + 1) : std::string()};
}

void ApplySize(JobSettings& s, const std::string& v) {
  bool hasValue = false;
  auto [rule, arg] = Rule(v, hasValue);
  // fit:, fill: and pad: are the custom size with a frame of its own.
  FitMode fit = FitMode::Stretch;
  if (rule != "custom" && ParseFitMode(rule, fit) && fit != FitMode::Stretch) {
    if (!hasValue) throw UsageError("invalid value '" + v + "' for --size (" + rule + ":WxH)");
    rule = "custom";
  }
  s.Batch.CustomFit = fit;
  const Choice<SizeMode>* choice = Find(kSizeModeChoices, rule);
  if (!choice || hasValue == (choice->value == SizeMode::NoResize)) {
    throw UsageError("invalid value '" + v + "' for --size (" + Words(kSizeModeChoices, SizeArgument) + ")");
  }
  auto number = [](const std::string& text) {
    if (ReadSizeValue(text).check != SizeValueCheck::Valid) {
      throw UsageError("invalid value '" + text + "' for --size (expected 1.." + std::to_string(kLargestSizeValue) + ")");
    }
    return text;
  };
  switch (choice->value) {
    case SizeMode::NoResize: break;
    case SizeMode::PixelsKeepAspect: s.SizePixels = number(arg); break;
    case SizeMode::PercentKeepAspect: s.SizePercent = number(arg); break;
    case SizeMode::CentimetresKeepAspect: s.SizeCentimetres = number(arg); break;
    case SizeMode::MillimetresKeepAspect: s.SizeMillimetres = number(arg); break;
    case SizeMode::Custom: {
      const size_t x = AsciiLower(arg).find('x');
      if (x == std::string::npos) throw UsageError("invalid value '" + v + "' for --size (custom:WxH)");
      s.CustomWidth = number(arg.substr(0, x));
      s.CustomHeight = number(arg.substr(x + 1));
      break;
    }
  }
  s.SizeRule = choice->value;
}

void ApplyNaming(JobSettings& s, const std::string& v) {
  bool hasValue = false;
  const auto [rule, arg] = Rule(v, hasValue);
  if (rule == "template") {
    if (arg.empty()) throw UsageError("--naming template: needs a template after ':', as in template:{name}_{n:03}");
    try {
      ParseNameTemplate(arg);
    } catch (const NameTemplateError& e) {
      throw UsageError("--naming template: " + std::string(e.what()));
    }
    s.Batch.NameTemplate = arg;
    return;
  }
  s.Batch.NameTemplate.clear();
  const Choice<NamingMode>* choice = Find(kNamingModeChoices, rule);
  if (!choice || hasValue == NamingArgument(choice->value).empty()) {
    throw UsageError("invalid value '" + v + "' for --naming (" + Words(kNamingModeChoices, NamingArgument) +
                     ", template:TEXT)");
  }
  switch (CheckNameValue(choice->value, arg)) {
    case NameValueCheck::Valid: break;
    case NameValueCheck::Empty: throw UsageError("--naming " + rule + ": needs a value after ':'");
    case NameValueCheck::NotWholeNumber:
      throw UsageError("invalid value '" + arg + "' for --naming from (expected -2147483648..2147483647)");
    case NameValueCheck::PathSeparator: throw UsageError("--naming " + rule + ": '" + arg + "' may not contain '/'");
  }
  switch (choice->value) {
    case NamingMode::NumberFrom: s.StartNumber = arg; break;
    case NamingMode::AddWord: s.NewWord = arg; break;
    case NamingMode::FixedNameNumbered: s.FixedName = arg; break;
    default: break;
  }
  s.Naming = choice->value;
}

bool OnOff(const std::string& option, const std::string& value, const char* on, const char* off) {
  if (AsciiLower(value) == on) return true;
  if (AsciiLower(value) == off) return false;
  throw UsageError("invalid value '" + value + "' for --" + option + " (" + on + " or " + off + ")");
}

// "K/N" with 1 <= K <= N: the K-th of N parts of the input list.
void ApplyShard(JobSettings& s, const std::string& v) {
  const size_t slash = v.find('/');
  int32_t k = 0, n = 0;
  if (slash == std::string::npos || !ParseWholeNumber(v.substr(0, slash), k) ||
      !ParseWholeNumber(v.substr(slash + 1), n) || n < 1 || k < 1 || k > n) {
    throw UsageError("invalid value '" + v + "' for --shard (K/N with 1 <= K <= N)");
  }
  s.ShardIndex = k - 1;
  s.ShardCount = n;
}

// A name --save-preset may store under.
std::string PresetNameToSave(const std::string& name) {
  const PresetNameCheck check = CheckPresetName(name);
  if (check != PresetNameCheck::Valid) throw UsageError(DescribePresetNameCheck(check, name));
  if (IsBuiltInPreset(name)) throw UsageError("'" + name + "' is a built-in preset and cannot be replaced");
  return name;
}

// Built-in presets give the font the window selects when it fills its list.
static_assert(kBuiltInPresetFontChoice == kInitialFontChoice);

std::optional<Rgb> NamedColour(const std::string& text) {
  for (const ColourChoice& c : kColourList) {
    if (!c.keyword.empty() && AsciiLower(text) == c.keyword) return c.colour;
  }
  return std::nullopt;
}

// One option: its names, the name of its value (none for a switch), its help
// line, and for options that set settings, what it does to them.
struct OptionDecl {
  std::vector<std::string> names;
  std::string valueName;
  std::string help;
  std::function<void(CliOptions&, const std::string&)> apply;
};

// Names earlier versions used: still accepted, left out of --help.  "colour"
// sat too close to --color, the text logo's colour.
bool IsOldName(const std::string& name) { return name == "colour"; }

const std::vector<OptionDecl>& Declarations() {
  static const std::vector<OptionDecl> decls = {
      {{"o", "output"}, "FOLDER", "destination folder (must exist)",
       [](CliOptions& o, const std::string& v) { o.output = v; }},
      {{"settings"}, "FILE",
       "start from the options of a Setting.dat and the Dravonel.ini beside it (default: built-in defaults)", nullptr},
      {{"save-settings"}, "FILE",
       "write the resulting options, after every other option, as a Setting.dat and a Dravonel.ini beside it",
       [](CliOptions& o, const std::string& v) { o.saveSettings = v; }},
      {{"preset"}, "NAME",
       "start from a preset (built-in: web, email, thumbs, square), before every other option; not with --settings",
       nullptr},
      {{"save-preset"}, "NAME", "store the resulting options, after every other option, as a preset of that name",
       [](CliOptions& o, const std::string& v) { o.savePreset = PresetNameToSave(v); }},
      {{"list-presets"}, "", "print the presets' names, built-ins first, and exit",
       [](CliOptions& o, const std::string&) { o.listPresets = true; }},
      {{"variant"}, "PRESET=FOLDER",
       "also write each file with a preset into FOLDER under -o, from the one decode (repeatable; "
       "the other options apply to every variant); with it, -o gets only the variants' folders",
       [](CliOptions& o, const std::string& v) {
         try {
           o.variantChoices.push_back(ParseVariantChoice(v));
         } catch (const VariantError& e) {
           throw UsageError(std::string("--variant: ") + e.what());
         }
       }},
      {{"format"}, "F", "output format: " + Words(kOutputFormatChoices) + ", webp, webp-lossless, avif (default jpg)",
       [](CliOptions& o, const std::string& v) {
         FormatOverride extra;
         if (ParseFormatOverride(v, extra) && extra != FormatOverride::None) {
           o.settings.Batch.Format = extra;
           return;
         }
         o.settings.Format = Choose("format", v, kOutputFormatChoices).value;
         o.settings.Batch.Format = FormatOverride::None;
       }},
      {{"bmp-depth"}, "N", "BMP bits per pixel: " + Words(kBmpDepthChoices),
       [](CliOptions& o, const std::string& v) { o.settings.BmpDepth = Choose("bmp-depth", v, kBmpDepthChoices).value; }},
      {{"quality"}, "N", "JPEG, WebP and AVIF quality 0..100 (default 65)",
       [](CliOptions& o, const std::string& v) { o.settings.Quality = ParseInt("quality", v, 0, 100); }},
      {{"png-level"}, "N", "PNG compression 0..9 (default 9)",
       [](CliOptions& o, const std::string& v) { o.settings.PngCompression = ParseInt("png-level", v, 0, 9); }},
      {{"gif-palette"}, "P", "GIF palette: " + Words(kGifPaletteList),
       [](CliOptions& o, const std::string& v) {
         o.settings.GifPalette = PositionOf(kGifPaletteList, Choose("gif-palette", v, kGifPaletteList));
       }},
      {{"gif-dither"}, "D", "GIF dithering: " + Words(kGifDitherList),
       [](CliOptions& o, const std::string& v) {
         o.settings.GifDither = PositionOf(kGifDitherList, Choose("gif-dither", v, kGifDitherList));
       }},
      {{"gif-compression"}, "C", "GIF compression: " + Words(kGifCompressionList),
       [](CliOptions& o, const std::string& v) {
         o.settings.GifCompressionKind =
             PositionOf(kGifCompressionList, Choose("gif-compression", v, kGifCompressionList));
       }},
      {{"size"}, "RULE",
       Words(kSizeModeChoices, SizeArgument) +
           ", fit:WxH (inside, keeping the ratio), fill:WxH (covered, then cropped), pad:WxH (fitted, then padded "
           "with --background) (default px:100)",
       [](CliOptions& o, const std::string& v) { ApplySize(o.settings, v); }},
      {{"filter"}, "F", "resampling filter: " + Words(kResampleFilterList) + " (default mitchell)",
       [](CliOptions& o, const std::string& v) {
         o.settings.Filter = PositionOf(kResampleFilterList, Choose("filter", v, kResampleFilterList));
       }},
      {{"sharpness"}, "N", "1..5 (1: no sharpening)",
       [](CliOptions& o, const std::string& v) { o.settings.Sharpness = ParseInt("sharpness", v, 1, 5); }},
      {{"naming"}, "RULE",
       Words(kNamingModeChoices, NamingArgument) +
           ", template:TEXT with {name} {n} {n:03} {width} {height} {date} {date:%Y%m%d} {camera} {folder} "
           "(default thumb)",
       [](CliOptions& o, const std::string& v) { ApplyNaming(o.settings, v); }},
      {{"crop"}, "centre|smart",
       "where fill:WxH cuts: the middle, or where the picture holds the most detail (default centre)",
       [](CliOptions& o, const std::string& v) {
         if (!ParseCropMode(v, o.settings.Batch.Crop)) {
           throw UsageError("invalid value '" + v + "' for --crop (expected one of: centre, smart)");
         }
       }},
      {{"max-size"}, "N[k|M]",
       "JPEG, WebP and AVIF: the highest quality not above --quality whose file is at most N bytes "
       "(k = 1000, M = 1000000)",
       [](CliOptions& o, const std::string& v) {
         if (!ParseByteSize(v, o.settings.Batch.MaxFileBytes) || o.settings.Batch.MaxFileBytes == 0) {
           throw UsageError("invalid value '" + v + "' for --max-size (bytes, or a number with k or M, as in 200k)");
         }
       }},
      {{"shrink-on-load"}, "",
       "a JPEG at least twice the target on both sides is decoded at 1/2, 1/4 or 1/8 of its size first "
       "(faster; the pixels differ slightly)",
       [](CliOptions& o, const std::string&) { o.settings.Batch.ShrinkOnLoad = true; }},
      {{"keep-dates"}, "", "each output gets its source's modification time",
       [](CliOptions& o, const std::string&) { o.settings.Batch.KeepDates = true; }},
      {{"date-from-exif"}, "", "with --keep-dates: the photo's capture time where it has one",
       [](CliOptions& o, const std::string&) { o.settings.Batch.KeepDates = o.settings.Batch.DateFromExif = true; }},
      {{"overwrite"}, "MODE",
       "an existing output: " + Words(kOverwriteModes) + " (default: ask on a terminal, else no)",
       [](CliOptions& o, const std::string& v) { o.overwrite = Choose("overwrite", v, kOverwriteModes).value; }},
      {{"logo"}, "FILE", "stamp a picture logo",
       [](CliOptions& o, const std::string& v) {
         std::error_code ec;
         if (!fs::is_regular_file(v, ec)) throw UsageError("logo file not found: " + v);
         o.settings.SetPictureLogoOn(true);
         o.settings.PictureLogoFile = v;
         o.settings.PictureLogoPathText = v;
         o.settings.PictureLogoPicked = true;
       }},
      {{"logo-percent"}, "N", "scale the logo to N % of the picture's longer side (0..99)",
       [](CliOptions& o, const std::string& v) {
         ParseInt("logo-percent", v, 0, 99);
         o.settings.PictureLogoScaled = true;
         o.settings.PictureLogoPercent = v;
       }},
      {{"text"}, "TEXT", "stamp a text logo",
       [](CliOptions& o, const std::string& v) {
         if (v.empty()) throw UsageError("--text needs a non-empty text");
         o.settings.SetTextLogoOn(true);
         o.settings.TextLogoText = v;
       }},
      {{"font"}, "NAME", "font family of the text logo (see --list-fonts; default: the user-interface font)",
       [](CliOptions& o, const std::string& v) { o.font = v; }},
      {{"font-size"}, "N", "points: " + Words(kFontSizeList) + " (default 12)",
       [](CliOptions& o, const std::string& v) {
         o.settings.TextLogoFontSize = PositionOf(kFontSizeList, Choose("font-size", v, kFontSizeList));
       }},
      {{"font-style"}, "S", "text style: " + Words(kFontStyleList),
       [](CliOptions& o, const std::string& v) {
         o.settings.TextLogoFontStyle = PositionOf(kFontStyleList, Choose("font-style", v, kFontStyleList));
       }},
      {{"color"}, "C", "text colour: a name (black, white, red, ...) or #RRGGBB",
       [](CliOptions& o, const std::string& v) {
         std::optional<Rgb> c = NamedColour(v);
         if (!c) c = ParseHexColour(v);
         if (!c) throw UsageError("invalid value '" + v + "' for --color (a colour name or #RRGGBB)");
         o.customColour = c;
       }},
      {{"place"}, "P", "logo position: " + Words(kLogoPositionChoices),
       [](CliOptions& o, const std::string& v) { o.settings.LogoPlace = Choose("place", v, kLogoPositionChoices).value; }},
      {{"list-fonts"}, "", "print the font list and exit", [](CliOptions& o, const std::string&) { o.listFonts = true; }},
      {{"auto-orient"}, "on|off", "turn pictures upright by their EXIF orientation (default on)",
       [](CliOptions& o, const std::string& v) { o.settings.Photo.AutoOrient = OnOff("auto-orient", v, "on", "off"); }},
      {{"colour-profile", "colour"}, "srgb|off", "convert pictures with an embedded colour profile to sRGB (default srgb)",
       [](CliOptions& o, const std::string& v) {
         o.settings.Photo.ColourToSrgb = OnOff("colour-profile", v, "srgb", "off");
       }},
      {{"keep-metadata"}, "", "copy the source's EXIF into JPEG, PNG and TIFF outputs (GPS left out)",
       [](CliOptions& o, const std::string&) { o.settings.Photo.KeepMetadata = true; }},
      {{"keep-gps"}, "", "with --keep-metadata: keep the GPS position too",
       [](CliOptions& o, const std::string&) { o.settings.Photo.KeepGps = true; }},
      {{"background"}, "C", "what transparency is flattened onto: white, black or #RRGGBB (default white)",
       [](CliOptions& o, const std::string& v) {
         if (!ParseColour(v, o.settings.Photo.Background)) {
           throw UsageError("invalid value '" + v + "' for --background (white, black or #RRGGBB)");
         }
       }},
      {{"keep-alpha"}, "", "PNG, TIFF, TGA, 32-bit BMP and ICO outputs keep an alpha channel",
       [](CliOptions& o, const std::string&) { o.settings.Photo.KeepAlpha = true; }},
      {{"strict"}, "", "a file its decoder warns about (cut short, damaged) is a failure instead of written from what could be read",
       [](CliOptions& o, const std::string&) { o.settings.Batch.RefuseDamaged = true; }},
      {{"shrink-only"}, "", "a picture that already fits the size rule keeps its size (custom:WxH excepted)",
       [](CliOptions& o, const std::string&) { o.settings.Batch.ShrinkOnly = true; }},
      {{"r", "recursive"}, "", "walk folders among the inputs with their sub-folders; outputs keep the tree",
       [](CliOptions& o, const std::string&) { o.settings.Batch.IncludeSubfolders = true; }},
      {{"files-from"}, "FILE", "more inputs from FILE, one path a line ('-': standard input)",
       [](CliOptions& o, const std::string& v) { o.filesFrom = v; }},
      {{"0", "null"}, "", "with --files-from: the paths are NUL-separated (find -print0)",
       [](CliOptions& o, const std::string&) { o.nulSeparated = true; }},
      {{"shard"}, "K/N", "process the K-th of N interleaved parts of the inputs; names and numbers stay the whole list's",
       [](CliOptions& o, const std::string& v) { ApplyShard(o.settings, v); }},
      {{"j", "jobs"}, "N", "worker threads (default: one per core); the results do not depend on it",
       [](CliOptions& o, const std::string& v) { o.jobs = ParseInt("jobs", v, 1, 256); }},
      {{"stop-on-error"}, "", "stop at the first file that cannot be loaded or resized",
       [](CliOptions& o, const std::string&) { o.onError = ErrorMode::Stop; }},
      {{"ask-on-error"}, "", "ask whether to go on after a file that cannot be loaded or resized",
       [](CliOptions& o, const std::string&) { o.onError = ErrorMode::Ask; }},
      {{"lang"}, "ru|en", "language of the conversion messages (default: the locale's, Russian unless English)",
       [](CliOptions& o, const std::string& v) {
         o.language = LanguageNamed(QString::fromStdString(v));
         if (!o.language) throw UsageError("invalid value '" + v + "' for --lang (expected one of: ru, en)");
       }},
      {{"q", "quiet"}, "", "no progress line, no summary", [](CliOptions& o, const std::string&) { o.quiet = true; }},
      {{"h", "help"}, "", "this text", [](CliOptions& o, const std::string&) { o.help = true; }},
      {{"version"}, "", "program version", [](CliOptions& o, const std::string&) { o.version = true; }},
  };
  return decls;
}

}  // namespace

std::filesystem::path SettingsFileFolder(const std::string& settingsFile) {
  const fs::path folder = fs::path(settingsFile).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

CliOptions ParseCliOptions(const std::vector<std::string>& args, bool terminal) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  std::map<std::string, const OptionDecl*> byName;
  for (const auto& d : Declarations()) {
    QStringList names;
    for (const auto& n : d.names) {
      names << QString::fromStdString(n);
      byName[n] = &d;
    }
    parser.addOption(d.valueName.empty() ? QCommandLineOption(names)
                                         : QCommandLineOption(names, QString(), QString::fromStdString(d.valueName)));
  }
  QStringList argv{QStringLiteral("dravonel-cli")};
  for (const auto& a : args) argv << QString::fromStdString(a);
  if (!parser.parse(argv)) throw UsageError(parser.errorText().toStdString());

  CliOptions o;
  const bool fromPreset = parser.isSet(QStringLiteral("preset"));
  if (fromPreset && parser.isSet(QStringLiteral("settings"))) {
    throw UsageError("--preset and --settings both give the starting options; give one of them");
  }
  if (fromPreset || parser.isSet(QStringLiteral("save-preset")) || parser.isSet(QStringLiteral("list-presets")) ||
      parser.isSet(QStringLiteral("variant"))) {
    o.settingsFolder = SettingsFolder(ExecutableFolder());
  }
  if (parser.isSet(QStringLiteral("settings"))) {
    const std::string file = parser.value(QStringLiteral("settings")).toStdString();
    try {
      if (!ReadSettingsFile(o.settings, file)) throw SettingsFileError("File not found");
      o.settings.TakeIni(ReadIniOptions(SettingsFileFolder(file)));
    } catch (const SettingsFileError& e) {
      throw UsageError("settings file " + file + ": " + e.what() + ".");
    }
  } else {
    // The choice the window makes when it fills its font list.
    o.settings.TextLogoFontName = kInitialFontChoice;
    if (fromPreset) {
      try {
        o.settings = LoadPreset(o.settingsFolder, parser.value(QStringLiteral("preset")).toStdString(), o.settings);
      } catch (const PresetError& e) {
        throw UsageError(e.what());
      }
    }
  }
  const bool fileReplaces = o.settings.ReplaceWithoutWarning;
  const JobSettings start = o.settings;

  // Options act in the order given, so that the last of --logo and --text wins.
  auto applyOptions = [&](CliOptions& to) {
    std::map<const OptionDecl*, int> seen;
    for (const QString& qname : parser.optionNames()) {
      const OptionDecl& d = *byName.at(qname.toStdString());
      if (!d.apply) continue;
      std::string value;
      if (!d.valueName.empty()) {
        const QStringList values = parser.values(qname);
        value = values.at(seen[&d]++).toStdString();
      }
      d.apply(to, value);
    }
  };
  applyOptions(o);
  try {
    CheckVariantChoices(o.variantChoices);
  } catch (const VariantError& e) {
    throw UsageError(std::string("--variant: ") + e.what());
  }
  for (const VariantChoice& choice : o.variantChoices) {
    CliOptions v;
    try {
      v.settings = LoadPreset(o.settingsFolder, choice.preset, start);
    } catch (const PresetError& e) {
      throw UsageError(std::string("--variant: ") + e.what());
    }
    applyOptions(v);
    if (o.customColour) v.settings.TextLogoColor = 0;
    o.variants.push_back({choice.preset, std::move(v.settings)});
  }
  for (const QString& f : parser.positionalArguments()) o.files.push_back(f.toStdString());
  if (o.help || o.version || o.listFonts || o.listPresets) return o;

  if (o.nulSeparated && !o.filesFrom) throw UsageError("-0 needs --files-from");
  // A list on standard input leaves no one there to answer questions.
  const bool listOnStdin = o.filesFrom == "-";
  if (listOnStdin && (o.overwrite == OverwriteMode::Ask || o.onError == ErrorMode::Ask)) {
    throw UsageError("--files-from - reads the list from standard input, where --overwrite ask and --ask-on-error "
                     "would read their answers");
  }
  if (!parser.isSet(QStringLiteral("overwrite"))) {
    o.overwrite = fileReplaces ? OverwriteMode::Yes
                  : terminal && !listOnStdin ? OverwriteMode::Ask
                                             : OverwriteMode::No;
  }
  if (o.overwrite == OverwriteMode::Yes) o.settings.SetReplaceWithoutWarning(true);
  else o.settings.SetWarnOnCollision(true);
  if (o.customColour) o.settings.TextLogoColor = 0;
  std::vector<const JobSettings*> named{&o.settings};
  for (const OutputVariant& v : o.variants) named.push_back(&v.settings);
  for (const JobSettings* s : named) {
    if (o.settings.ShardCount <= 1 || s->Batch.NameTemplate.empty()) continue;
    NameTemplate pattern;
    try {
      pattern = ParseNameTemplate(s->Batch.NameTemplate);
    } catch (const NameTemplateError&) {
      continue;  // a preset's broken template: the run refuses it with its message
    }
    // The other parts' names would need their pictures.
    if (TemplateUsesOutputSize(pattern) || TemplateUsesPhotoData(pattern)) {
      throw UsageError("--shard cannot be used with a name template that reads {width}, {height}, {date} or {camera}");
    }
  }
  return o;
}

std::string CliHelpText() {
  std::string text =
      "Usage: dravonel-cli [OPTIONS] -o FOLDER FILE...\n"
      "Reduce or enlarge pictures in a batch, as the Dravonel window does.\n"
      "\n";
  for (const auto& d : Declarations()) {
    std::string left = "  ";
    std::string names;
    for (const auto& n : d.names) {
      if (!IsOldName(n)) names += (names.empty() ? "" : ", ") + std::string(n.size() == 1 ? "-" : "--") + n;
    }
    if (d.names.front().size() != 1) left += "    ";
    left += names;
    if (!d.valueName.empty()) left += " " + d.valueName;
    if (left.size() < 29) left.resize(29, ' ');
    else left += "  ";
    text += left + d.help + "\n";
  }
  text +=
      "\n"
      "Folders among the FILEs are skipped unless -r is given; with -r each is walked\n"
      "with its sub-folders and its outputs keep the tree below FOLDER.  A file\n"
      "that cannot be loaded or resized is reported with its reason and the run goes\n"
      "on, unless --stop-on-error or --ask-on-error says otherwise.  Two outputs of one\n"
      "run never replace each other: a later one gets _2, _3 ... before its extension.\n"
      "\n"
      "Messages such as \"Cannot load file ...!\" come from\n"
      "the conversion pipeline and are the desktop program's own: Russian, or English\n"
      "under an English locale (LANG=en_*, LC_MESSAGES, LC_ALL) or with --lang en.  The\n"
      "reason printed under them comes from the reader, resizer or writer.  All other\n"
      "texts are this program's.\n"
      "\n"
      "Exit status: 0 every file written, 1 a file failed, was skipped or was not\n"
      "processed, 2 usage error.  Ended by SIGINT, SIGTERM or SIGHUP, it leaves no\n"
      "partial or temporary file and ends by that signal.\n";
  return text;
}

}  // namespace dravonel::cli
