#include "cli/CliOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

#include "batch/OutputNaming.h"
#include "settings/SettingsFiles.h"

namespace dravonel::cli {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One keyword of a value list; an alias is accepted but not shown in --help.
template <typename T>
struct Keyword {
  const char* word;
  T value;
  bool alias = false;
};

template <typename T>
std::string Words(const std::vector<Keyword<T>>& table) {
  std::string out;
  for (const auto& k : table) {
    if (k.alias) continue;
    out += (out.empty() ? "" : ", ") + std::string(k.word);
  }
  return out;
}

template <typename T>
T Choose(const std::string& option, const std::string& text, const std::vector<Keyword<T>>& table) {
  const std::string key = Lower(text);
  for (const auto& k : table) {
    if (key == k.word) return k.value;
  }
  throw UsageError("invalid value '" + text + "' for --" + option + " (expected one of: " + Words(table) + ")");
}

const std::vector<Keyword<OutputFormat>> kFormats = {
    {"bmp", OutputFormat::Bmp}, {"jpg", OutputFormat::Jpg}, {"jpeg", OutputFormat::Jpg, true},
    {"gif", OutputFormat::Gif}, {"tga", OutputFormat::Tga}, {"tif", OutputFormat::Tif},
    {"tiff", OutputFormat::Tif, true}, {"png", OutputFormat::Png}, {"pcx", OutputFormat::Pcx},
    {"ico", OutputFormat::Ico}, {"wmf", OutputFormat::Wmf}};
const std::vector<Keyword<BmpBitDepth>> kBmpDepths = {{"1", BmpBitDepth::Bits1},   {"4", BmpBitDepth::Bits4},
                                                      {"8", BmpBitDepth::Bits8},   {"16", BmpBitDepth::Bits16},
                                                      {"24", BmpBitDepth::Bits24}, {"32", BmpBitDepth::Bits32}};
// List choices are stored as their list positions.
const std::vector<Keyword<GifPaletteMode>> kGifPalettes = {
    {"windows20", GifPaletteMode::Windows20},   {"halftone256", GifPaletteMode::WindowsHalftone256},
    {"gray4", GifPaletteMode::WindowsGray4},    {"blackwhite", GifPaletteMode::BlackWhite},
    {"gray256", GifPaletteMode::Gray256},       {"netscape", GifPaletteMode::Netscape},
    {"optimized", GifPaletteMode::OptimizedWindows256}};
const std::vector<Keyword<GifDitherMode>> kGifDithers = {
    {"floyd-steinberg", GifDitherMode::FloydSteinberg}, {"stucki", GifDitherMode::Stucki},
    {"sierra", GifDitherMode::Sierra},                  {"jarvis", GifDitherMode::JarvisJudiceNinke},
    {"stevenson-arce", GifDitherMode::StevensonArce},   {"burkes", GifDitherMode::Burkes},
    {"nearest", GifDitherMode::Nearest}};
const std::vector<Keyword<GifCompression>> kGifCompressions = {{"lzw", GifCompression::Lzw},
                                                               {"rle", GifCompression::Rle}};
const std::vector<Keyword<ResampleFilter>> kFilters = {
    {"box", ResampleFilter::Box},         {"hermite", ResampleFilter::Hermite},   {"triangle", ResampleFilter::Triangle},
    {"bell", ResampleFilter::Bell},       {"bspline", ResampleFilter::BSpline},   {"lanczos3", ResampleFilter::Lanczos3},
    {"mitchell", ResampleFilter::Mitchell}, {"none", ResampleFilter::NoFilter}};
const std::vector<Keyword<FontStyle>> kFontStyles = {{"regular", FontStyle::Regular},
                                                     {"bold", FontStyle::Bold},
                                                     {"italic", FontStyle::Italic},
                                                     {"underline", FontStyle::Underlined},
                                                     {"underlined", FontStyle::Underlined, true}};
const std::vector<Keyword<LogoPosition>> kPlaces = {
    {"top-left", LogoPosition::TopLeft},       {"top-right", LogoPosition::TopRight},
    {"centre", LogoPosition::Centre},          {"center", LogoPosition::Centre, true},
    {"bottom-left", LogoPosition::BottomLeft}, {"bottom-right", LogoPosition::BottomRight}};
const std::vector<Keyword<OverwriteMode>> kOverwriteModes = {
    {"ask", OverwriteMode::Ask}, {"yes", OverwriteMode::Yes}, {"no", OverwriteMode::No}};

std::vector<Keyword<int32_t>> FontSizes() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (int points : kFontSizeList) w.push_back(std::to_string(points));
    return w;
  }();
  std::vector<Keyword<int32_t>> table;
  for (size_t i = 0; i < words.size(); ++i) table.push_back({words[i].c_str(), static_cast<int32_t>(i)});
  return table;
}

int ParseInt(const std::string& option, const std::string& text, int lo, int hi) {
  int32_t v = 0;
  if (!ParseWholeNumber(text, v) || v < lo || v > hi) {
    throw UsageError("invalid value '" + text + "' for --" + option + " (expected " + std::to_string(lo) + ".." +
                     std::to_string(hi) + ")");
  }
  return v;
}

std::optional<Rgb> ParseHexColor(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned v = 0;
  for (size_t i = 1; i < 7; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(text[i]));
    if (!std::isxdigit(c)) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
  }
  return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Splits "rule:value"; `hasValue` tells whether a colon was there.
std::pair<std::string, std::string> Rule(const std::string& text, bool& hasValue) {
  const size_t colon = text.find(':');
  hasValue = colon != std::string::npos;
  return {Lower(text.substr(0, colon)), hasValue ? text.substr(colon + 1) : std::string()};
}

void ApplySize(JobSettings& s, const std::string& v) {
  bool hasValue = false;
  const auto [rule, arg] = Rule(v, hasValue);
  auto number = [&, &arg = arg]() {
    ParseInt("size", arg, 1, 1000000);
    return arg;
  };
  if (rule == "none" && !hasValue) s.SizeRule = SizeMode::NoResize;
  else if (rule == "px") { s.SizePixels = number(); s.SizeRule = SizeMode::PixelsKeepAspect; }
  else if (rule == "percent") { s.SizePercent = number(); s.SizeRule = SizeMode::PercentKeepAspect; }
  else if (rule == "cm") { s.SizeCentimetres = number(); s.SizeRule = SizeMode::CentimetresKeepAspect; }
  else if (rule == "mm") { s.SizeMillimetres = number(); s.SizeRule = SizeMode::MillimetresKeepAspect; }
  else if (rule == "custom") {
    const size_t x = Lower(arg).find('x');
    if (x == std::string::npos) throw UsageError("invalid value '" + v + "' for --size (custom:WxH)");
    const std::string w = arg.substr(0, x), h = arg.substr(x + 1);
    ParseInt("size", w, 1, 1000000);
    ParseInt("size", h, 1, 1000000);
    s.SizeRule = SizeMode::Custom;
    s.CustomWidth = w;
    s.CustomHeight = h;
  } else {
    throw UsageError("invalid value '" + v + "' for --size (px:N, percent:N, cm:N, mm:N, custom:WxH or none)");
  }
}

void ApplyNaming(JobSettings& s, const std::string& v) {
  bool hasValue = false;
  const auto [rule, arg] = Rule(v, hasValue);
  auto text = [&, &rule = rule, &arg = arg]() {
    if (arg.empty()) throw UsageError("--naming " + rule + ": needs a value after ':'");
    if (!IsSafeNameText(arg)) throw UsageError("--naming " + rule + ": '" + arg + "' may not contain '/'");
    return arg;
  };
  if (rule == "thumb" && !hasValue) s.Naming = NamingMode::AddThumbSuffix;
  else if (rule == "number" && !hasValue) s.Naming = NamingMode::NumberAuto;
  else if (rule == "keep" && !hasValue) s.Naming = NamingMode::KeepName;
  else if (rule == "from") {
    ParseInt("naming from", arg, -2147483647 - 1, 2147483647);
    s.Naming = NamingMode::NumberFrom;
    s.StartNumber = arg;
  } else if (rule == "word") {
    s.NewWord = text();
    s.Naming = NamingMode::AddWord;
  } else if (rule == "fixed") {
    s.FixedName = text();
    s.Naming = NamingMode::FixedNameNumbered;
  } else {
    throw UsageError("invalid value '" + v + "' for --naming (thumb, number, from:N, word:W, fixed:NAME, keep)");
  }
}

// One option: its names, the name of its value (none for a switch), its help
// line, and for options that set settings, what it does to them.
struct OptionDecl {
  std::vector<std::string> names;
  std::string valueName;
  std::string help;
  std::function<void(CliOptions&, const std::string&)> apply;
};

const std::vector<OptionDecl>& Declarations() {
  static const std::vector<OptionDecl> decls = {
      {{"o", "output"}, "FOLDER", "destination folder (must exist)",
       [](CliOptions& o, const std::string& v) { o.output = v; }},
      {{"settings"}, "FILE", "start from the options of a Setting.dat (default: built-in defaults)", nullptr},
      {{"save-settings"}, "FILE", "write the resulting options, after every other option, as a Setting.dat",
       [](CliOptions& o, const std::string& v) { o.saveSettings = v; }},
      {{"format"}, "F", "output format: " + Words(kFormats) + " (default jpg)",
       [](CliOptions& o, const std::string& v) { o.settings.Format = Choose("format", v, kFormats); }},
      {{"bmp-depth"}, "N", "BMP bits per pixel: " + Words(kBmpDepths),
       [](CliOptions& o, const std::string& v) { o.settings.BmpDepth = Choose("bmp-depth", v, kBmpDepths); }},
      {{"quality"}, "N", "JPEG quality 0..100 (default 65)",
       [](CliOptions& o, const std::string& v) { o.settings.JpegQuality = ParseInt("quality", v, 0, 100); }},
      {{"png-level"}, "N", "PNG compression 0..9 (default 9)",
       [](CliOptions& o, const std::string& v) { o.settings.PngCompression = ParseInt("png-level", v, 0, 9); }},
      {{"gif-palette"}, "P", "GIF palette: " + Words(kGifPalettes),
       [](CliOptions& o, const std::string& v) {
         o.settings.GifPalette = ListPosition(Choose("gif-palette", v, kGifPalettes));
       }},
      {{"gif-dither"}, "D", "GIF dithering: " + Words(kGifDithers),
       [](CliOptions& o, const std::string& v) {
         o.settings.GifDither = ListPosition(Choose("gif-dither", v, kGifDithers));
       }},
      {{"gif-compression"}, "C", "GIF compression: " + Words(kGifCompressions),
       [](CliOptions& o, const std::string& v) {
         o.settings.GifCompressionKind = ListPosition(Choose("gif-compression", v, kGifCompressions));
       }},
      {{"size"}, "RULE", "px:N, percent:N, cm:N, mm:N, custom:WxH or none (default px:100)",
       [](CliOptions& o, const std::string& v) { ApplySize(o.settings, v); }},
      {{"filter"}, "F", "resampling filter: " + Words(kFilters) + " (default mitchell)",
       [](CliOptions& o, const std::string& v) { o.settings.Filter = ListPosition(Choose("filter", v, kFilters)); }},
      {{"sharpness"}, "N", "1..5 (1: no sharpening)",
       [](CliOptions& o, const std::string& v) { o.settings.Sharpness = ParseInt("sharpness", v, 1, 5); }},
      {{"naming"}, "RULE", "thumb, number, from:N, word:W, fixed:NAME or keep (default thumb)",
       [](CliOptions& o, const std::string& v) { ApplyNaming(o.settings, v); }},
      {{"overwrite"}, "MODE",
       "an existing output: " + Words(kOverwriteModes) + " (default: ask on a terminal, else no)",
       [](CliOptions& o, const std::string& v) { o.overwrite = Choose("overwrite", v, kOverwriteModes); }},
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
      {{"font-size"}, "N", "points: " + Words(FontSizes()) + " (default 12)",
       [](CliOptions& o, const std::string& v) { o.settings.TextLogoFontSize = Choose("font-size", v, FontSizes()); }},
      {{"font-style"}, "S", "text style: " + Words(kFontStyles),
       [](CliOptions& o, const std::string& v) {
         o.settings.TextLogoFontStyle = ListPosition(Choose("font-style", v, kFontStyles));
       }},
      {{"color"}, "C", "text colour: a name (black, white, red, ...) or #RRGGBB",
       [](CliOptions& o, const std::string& v) {
         std::optional<Rgb> c;
         for (const auto& [name, rgb] : NamedColors()) {
           if (Lower(v) == name) c = rgb;
         }
         if (!c) c = ParseHexColor(v);
         if (!c) throw UsageError("invalid value '" + v + "' for --color (a colour name or #RRGGBB)");
         o.customColor = c;
       }},
      {{"place"}, "P", "logo position: " + Words(kPlaces),
       [](CliOptions& o, const std::string& v) { o.settings.LogoPlace = Choose("place", v, kPlaces); }},
      {{"list-fonts"}, "", "print the font list and exit", [](CliOptions& o, const std::string&) { o.listFonts = true; }},
      {{"j", "jobs"}, "N", "worker threads (default: one per core); the results do not depend on it",
       [](CliOptions& o, const std::string& v) { o.jobs = ParseInt("jobs", v, 1, 256); }},
      {{"stop-on-error"}, "", "stop at the first file that cannot be loaded or resized",
       [](CliOptions& o, const std::string&) { o.onError = ErrorMode::Stop; }},
      {{"ask-on-error"}, "", "ask whether to go on after a file that cannot be loaded or resized",
       [](CliOptions& o, const std::string&) { o.onError = ErrorMode::Ask; }},
      {{"q", "quiet"}, "", "no progress line, no summary", [](CliOptions& o, const std::string&) { o.quiet = true; }},
      {{"h", "help"}, "", "this text", [](CliOptions& o, const std::string&) { o.help = true; }},
      {{"version"}, "", "program version", [](CliOptions& o, const std::string&) { o.version = true; }},
  };
  return decls;
}

}  // namespace

const std::vector<std::pair<std::string, Rgb>>& NamedColors() {
  static const std::vector<std::pair<std::string, Rgb>> colors = {
      {"black", {0, 0, 0}},       {"maroon", {128, 0, 0}},   {"green", {0, 128, 0}},    {"olive", {128, 128, 0}},
      {"navy", {0, 0, 128}},      {"purple", {128, 0, 128}}, {"teal", {0, 128, 128}},   {"gray", {128, 128, 128}},
      {"silver", {192, 192, 192}}, {"red", {255, 0, 0}},     {"lime", {0, 255, 0}},     {"yellow", {255, 255, 0}},
      {"blue", {0, 0, 255}},      {"fuchsia", {255, 0, 255}}, {"aqua", {0, 255, 255}},  {"white", {255, 255, 255}}};
  return colors;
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
  if (parser.isSet(QStringLiteral("settings"))) {
    const std::string file = parser.value(QStringLiteral("settings")).toStdString();
    try {
      if (!ReadSettingsFile(o.settings, file)) throw SettingsFileError("File not found");
    } catch (const SettingsFileError& e) {
      throw UsageError("settings file " + file + ": " + e.what() + ".");
    }
  } else {
    // The window's fifth-font default can be a symbol font; a command line without --font wants plain text.
    o.settings.TextLogoFontName = 0;
  }
  const bool fileReplaces = o.settings.ReplaceWithoutWarning;

  // Options act in the order given, so that the last of --logo and --text wins.
  std::map<const OptionDecl*, int> seen;
  for (const QString& qname : parser.optionNames()) {
    const OptionDecl& d = *byName.at(qname.toStdString());
    if (!d.apply) continue;
    std::string value;
    if (!d.valueName.empty()) {
      const QStringList values = parser.values(qname);
      value = values.at(seen[&d]++).toStdString();
    }
    d.apply(o, value);
  }
  for (const QString& f : parser.positionalArguments()) o.files.push_back(f.toStdString());
  if (o.help || o.version || o.listFonts) return o;

  if (!parser.isSet(QStringLiteral("overwrite"))) {
    o.overwrite = fileReplaces ? OverwriteMode::Yes : terminal ? OverwriteMode::Ask : OverwriteMode::No;
  }
  if (o.overwrite == OverwriteMode::Yes) o.settings.SetReplaceWithoutWarning(true);
  else o.settings.SetWarnOnCollision(true);
  if (o.customColor) o.settings.TextLogoColor = 0;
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
    for (const auto& n : d.names) names += (names.empty() ? "" : ", ") + std::string(n.size() == 1 ? "-" : "--") + n;
    if (d.names.front().size() != 1) left += "    ";
    left += names;
    if (!d.valueName.empty()) left += " " + d.valueName;
    if (left.size() < 29) left.resize(29, ' ');
    else left += "  ";
    text += left + d.help + "\n";
  }
  text +=
      "\n"
      "Folders among the FILEs are skipped (their contents are not searched).  A file\n"
      "that cannot be loaded or resized is reported with its reason and the run goes\n"
      "on, unless --stop-on-error or --ask-on-error says otherwise.  Two outputs of one\n"
      "run never replace each other: a later one gets _2, _3 ... before its extension.\n"
      "\n"
      "Messages in Russian (\"Невозможно загрузить файл ...!\" and the like) come from\n"
      "the conversion pipeline and are the desktop program's own; the reason printed\n"
      "under them comes from the reader, resizer or writer.  All other texts are this\n"
      "program's.\n"
      "\n"
      "Exit status: 0 every file written, 1 a file failed, was skipped or was not\n"
      "processed, 2 usage error.  Ended by SIGINT, SIGTERM or SIGHUP, it leaves no\n"
      "partial or temporary file and ends by that signal.\n";
  return text;
}

}  // namespace dravonel::cli
