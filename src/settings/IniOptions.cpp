#include "settings/IniOptions.h"

#include <array>
#include <variant>

#include "platform/HexColour.h"
#include "settings/IniText.h"

namespace dravonel {
namespace {

// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// One entry per option: adding an option is one line here (and, for a new
// value type, one alternative with its two conversions below).
// Keys of one section are consecutive.
using Field = std::variant<bool PhotoOptions::*, Rgb PhotoOptions::*, bool BatchOptions::*,
                           FormatOverride BatchOptions::*, FitMode BatchOptions::*, CropMode BatchOptions::*,
                           std::string BatchOptions::*, int64_t BatchOptions::*, WindowGeometry WindowOptions::*,
                           PreviewView WindowOptions::*, PreviewScale WindowOptions::*, std::string FileListOptions::*,
                           std::string VariantOptions::*>;
struct Key {
  std::string_view section;
  std::string_view name;
  Field field;
};
const std::array<Key, 23> kKeys = {{
    {"Photos", "AutoOrient", &PhotoOptions::AutoOrient},
    {"Photos", "ColourToSrgb", &PhotoOptions::ColourToSrgb},
    {"Photos", "KeepMetadata", &PhotoOptions::KeepMetadata},
    {"Photos", "KeepGps", &PhotoOptions::KeepGps},
    {"Photos", "Background", &PhotoOptions::Background},
    {"Photos", "KeepAlpha", &PhotoOptions::KeepAlpha},
    {"Batch", "ShrinkOnly", &BatchOptions::ShrinkOnly},
    {"Batch", "IncludeSubfolders", &BatchOptions::IncludeSubfolders},
    {"Batch", "OutputFormat", &BatchOptions::Format},
    {"Batch", "ContinueOnErrors", &BatchOptions::ContinueOnErrors},
    {"Batch", "RefuseDamaged", &BatchOptions::RefuseDamaged},
    {"Batch", "CustomSize", &BatchOptions::CustomFit},
    {"Batch", "Crop", &BatchOptions::Crop},
    {"Batch", "NameTemplate", &BatchOptions::NameTemplate},
    {"Batch", "MaxFileSize", &BatchOptions::MaxFileBytes},
    {"Batch", "KeepDates", &BatchOptions::KeepDates},
    {"Batch", "DateFromExif", &BatchOptions::DateFromExif},
    {"Batch", "ShrinkOnLoad", &BatchOptions::ShrinkOnLoad},
    {"Windows", "PreviewGeometry", &WindowOptions::PreviewGeometry},
    {"Windows", "PreviewMode", &WindowOptions::PreviewMode},
    {"Windows", "PreviewZoom", &WindowOptions::PreviewZoom},
    {"FileList", "ColumnWidths", &FileListOptions::ColumnWidths},
    {"Variants", "List", &VariantOptions::List},
}};

// The part of the options a key's member belongs to.
template <class T>
const PhotoOptions& Part(const IniOptions& o, T PhotoOptions::*) { return o.Photo; }
template <class T>
const BatchOptions& Part(const IniOptions& o, T BatchOptions::*) { return o.Batch; }
template <class T>
const WindowOptions& Part(const IniOptions& o, T WindowOptions::*) { return o.Windows; }
template <class T>
const FileListOptions& Part(const IniOptions& o, T FileListOptions::*) { return o.FileList; }
template <class T>
const VariantOptions& Part(const IniOptions& o, T VariantOptions::*) { return o.Variants; }
template <class T>
VariantOptions& Part(IniOptions& o, T VariantOptions::*) { return o.Variants; }
template <class T>
PhotoOptions& Part(IniOptions& o, T PhotoOptions::*) { return o.Photo; }
template <class T>
WindowOptions& Part(IniOptions& o, T WindowOptions::*) { return o.Windows; }
template <class T>
FileListOptions& Part(IniOptions& o, T FileListOptions::*) { return o.FileList; }
template <class T>
BatchOptions& Part(IniOptions& o, T BatchOptions::*) { return o.Batch; }

template <class T, size_t N = 4>
using Words = std::array<std::pair<T, std::string_view>, N>;
constexpr Words<FormatOverride> kFormatOverrideNames = {{
    {FormatOverride::None, "none"},
    {FormatOverride::Webp, "webp"},
    {FormatOverride::WebpLossless, "webp-lossless"},
    {FormatOverride::Avif, "avif"},
}};
constexpr Words<FitMode> kFitModeNames = {{
    {FitMode::Stretch, "stretch"},
    {FitMode::Fit, "fit"},
    {FitMode::Fill, "fill"},
    {FitMode::Pad, "pad"},
}};
constexpr Words<CropMode> kCropModeNames = {{
    {CropMode::Centre, "centre"},
    {CropMode::Centre, "center"},
    {CropMode::Smart, "smart"},
    {CropMode::Smart, "smart"},
}};
constexpr Words<PreviewView, 2> kPreviewViewNames = {{
    {PreviewView::SideBySide, "side"},
    {PreviewView::Split, "split"},
}};
constexpr Words<PreviewScale, 2> kPreviewScaleNames = {{
    {PreviewScale::Fit, "fit"},
    {PreviewScale::Actual, "100"},
}};

using ini::EqualNoCase;
using ini::Trim;

}  // namespace

bool ParseColour(std::string_view text, Rgb& colour) {
  text = Trim(text);
  if (EqualNoCase(text, "white")) return colour = Rgb{255, 255, 255}, true;
  if (EqualNoCase(text, "black")) return colour = Rgb{0, 0, 0}, true;
  const std::optional<Rgb> hex = ParseHexColour(text);
  if (hex) colour = *hex;
  return hex.has_value();
}

std::string FormatColour(Rgb colour) { return FormatHexColour(colour); }

namespace {

template <class T, size_t N>
bool ParseWord(const Words<T, N>& words, std::string_view text, T& value) {
  for (const auto& [v, name] : words) {
    if (EqualNoCase(text, name)) return value = v, true;
  }
  return false;
}

template <class T, size_t N>
std::string_view WordOf(const Words<T, N>& words, T value) {
  for (const auto& [v, name] : words) {
    if (v == value) return name;
  }
  return words[0].second;
}

}  // namespace

bool ParseFormatOverride(std::string_view text, FormatOverride& format) {
  return ParseWord(kFormatOverrideNames, text, format);
}
std::string_view FormatOverrideName(FormatOverride format) { return WordOf(kFormatOverrideNames, format); }
bool ParseFitMode(std::string_view text, FitMode& mode) { return ParseWord(kFitModeNames, text, mode); }
std::string_view FitModeName(FitMode mode) { return WordOf(kFitModeNames, mode); }
bool ParseCropMode(std::string_view text, CropMode& mode) { return ParseWord(kCropModeNames, text, mode); }
std::string_view CropModeName(CropMode mode) { return WordOf(kCropModeNames, mode); }

bool ParseByteSize(std::string_view text, int64_t& bytes) {
  text = Trim(text);
  int64_t unit = 1;
  if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) unit = 1000;
  if (!text.empty() && (text.back() == 'm' || text.back() == 'M')) unit = 1000000;
  if (unit != 1) text.remove_suffix(1);
  if (text.empty() || text.size() > 15) return false;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 1000000000000000 / unit) return false;
  bytes = value * unit;
  return true;
}

std::string FormatByteSize(int64_t bytes) {
  if (bytes > 0 && bytes % 1000000 == 0) return std::to_string(bytes / 1000000) + "M";
  if (bytes > 0 && bytes % 1000 == 0) return std::to_string(bytes / 1000) + "k";
  return std::to_string(bytes);
}

bool ParseWindowGeometry(std::string_view text, WindowGeometry& geometry) {
  // A desktop is far smaller than this; larger numbers are not a place.
  constexpr int32_t kLimit = 1000000;
  std::array<int32_t, 4> values{};
  text = Trim(text);
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t comma = text.find(',');
    if ((comma == std::string_view::npos) != (i + 1 == values.size())) return false;
    std::string_view part = Trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const bool negative = !part.empty() && part.front() == '-';
    if (negative) part.remove_prefix(1);
    if (part.empty() || part.size() > 7 || (negative && i >= 2)) return false;
    int32_t value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > kLimit) return false;
    values[i] = negative ? -value : value;
  }
  geometry = {values[0], values[1], values[2], values[3]};
  return true;
}

std::string FormatWindowGeometry(const WindowGeometry& g) {
  return std::to_string(g.x) + ',' + std::to_string(g.y) + ',' + std::to_string(g.width) + ',' +
         std::to_string(g.height);
}

std::string EncodeIniOptions(const IniOptions& options, bool withWindows) {
  std::string text;
  std::string_view section;
  for (const Key& key : kKeys) {
    // The windows' layout belongs to this desktop, not to a preset; the file list's
    // is written once there is one, so untouched files stay as they were.
    if (!withWindows && (key.section == "Windows" || key.section == "FileList" || key.section == "Variants")) continue;
    if (key.section == "FileList" && options.FileList == FileListOptions{}) continue;
    if (key.section == "Variants" && options.Variants == VariantOptions{}) continue;
    if (key.section != section) {
      section = key.section;
      if (!text.empty()) text += '\n';
      text += '[';
      text += section;
      text += "]\n";
    }
    text += key.name;
    text += '=';
    std::visit(
        [&](auto member) {
          const auto& value = Part(options, member).*member;
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, bool>) {
            text += value ? "true" : "false";
          } else if constexpr (std::is_same_v<T, Rgb>) {
            text += FormatColour(value);
          } else if constexpr (std::is_same_v<T, FormatOverride>) {
            text += FormatOverrideName(value);
          } else if constexpr (std::is_same_v<T, FitMode>) {
            text += FitModeName(value);
          } else if constexpr (std::is_same_v<T, CropMode>) {
            text += CropModeName(value);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            text += FormatByteSize(value);
          } else if constexpr (std::is_same_v<T, WindowGeometry>) {
            text += FormatWindowGeometry(value);
          } else if constexpr (std::is_same_v<T, PreviewView>) {
            text += WordOf(kPreviewViewNames, value);
          } else if constexpr (std::is_same_v<T, PreviewScale>) {
            text += WordOf(kPreviewScaleNames, value);
          } else {
            text += ini::SingleLine(value);
          }
        },
        key.field);
    text += '\n';
  }
  return text;
}

IniOptions DecodeIniOptions(std::string_view text) {
  IniOptions options;
  DecodeIniOptions(text, options);
  return options;
}

void DecodeIniOptions(std::string_view text, IniOptions& options) {
  ini::ForEachValue(text, [&](std::string_view section, std::string_view name, std::string_view value) {
    for (const Key& key : kKeys) {
      if (!EqualNoCase(section, key.section) || !EqualNoCase(name, key.name)) continue;
      std::visit(
          [&](auto member) {
            auto& field = Part(options, member).*member;
            auto parsed = field;
            bool ok;
            using T = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool>) {
              ok = ini::ParseBool(value, parsed);
            } else if constexpr (std::is_same_v<T, Rgb>) {
              ok = ParseColour(value, parsed);
            } else if constexpr (std::is_same_v<T, FormatOverride>) {
              ok = ParseFormatOverride(value, parsed);
            } else if constexpr (std::is_same_v<T, FitMode>) {
              ok = ParseFitMode(value, parsed);
            } else if constexpr (std::is_same_v<T, CropMode>) {
              ok = ParseCropMode(value, parsed);
            } else if constexpr (std::is_same_v<T, int64_t>) {
              ok = ParseByteSize(value, parsed);
            } else if constexpr (std::is_same_v<T, WindowGeometry>) {
              ok = ParseWindowGeometry(value, parsed);
            } else if constexpr (std::is_same_v<T, PreviewView>) {
              ok = ParseWord(kPreviewViewNames, value, parsed);
            } else if constexpr (std::is_same_v<T, PreviewScale>) {
              ok = ParseWord(kPreviewScaleNames, value, parsed);
            } else {
              parsed = ini::SingleLine(value);  // as it would be written
              ok = true;
            }
            if (ok) field = parsed;
          },
          key.field);
    }
  });
}

IniOptions ReadIniOptions(const std::filesystem::path& folder) {
  const ini::SmallFile file = ini::ReadSmallFile(folder / kIniOptionsFileName, kMaxFileBytes);
  return file.status == ini::SmallFileStatus::Read ? DecodeIniOptions(file.text) : IniOptions{};
}

void WriteIniOptions(const IniOptions& options, const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kIniOptionsFileName;
  std::filesystem::path temp = file;
  temp += ".tmp";
  ini::ReplaceFile(file, temp, EncodeIniOptions(options));
}

}  // namespace dravonel
