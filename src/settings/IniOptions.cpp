#include "settings/IniOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <variant>

#include "platform/HexColour.h"
#include "settings/SettingsFiles.h"

namespace dravonel {
namespace {

// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// One entry per option: adding an option is one line here (and, for a new
// value type, one alternative with its two conversions below).
// Keys of one section are consecutive.
using Field = std::variant<bool PhotoOptions::*, Rgb PhotoOptions::*, bool BatchOptions::*,
                           FormatOverride BatchOptions::*, FitMode BatchOptions::*, CropMode BatchOptions::*,
                           std::string BatchOptions::*, int64_t BatchOptions::*>;
struct Key {
  std::string_view section;
  std::string_view name;
  Field field;
};
const std::array<Key, 18> kKeys = {{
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
}};

// The part of the options a key's member belongs to.
template <class T>
const PhotoOptions& Part(const IniOptions& o, T PhotoOptions::*) { return o.Photo; }
template <class T>
const BatchOptions& Part(const IniOptions& o, T BatchOptions::*) { return o.Batch; }
template <class T>
PhotoOptions& Part(IniOptions& o, T PhotoOptions::*) { return o.Photo; }
template <class T>
BatchOptions& Part(IniOptions& o, T BatchOptions::*) { return o.Batch; }

template <class T>
using Words = std::array<std::pair<T, std::string_view>, 4>;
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

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A text value on one line: what a line break would cut off is left out, so
// the file always reads back as written.
std::string SingleLine(std::string_view value) {
  std::string line(Trim(value.substr(0, value.find_first_of("\r\n"))));
  return line;
}

bool ParseBool(std::string_view text, bool& value) {
  for (std::string_view yes : {"true", "1", "on", "yes"}) {
    if (EqualNoCase(text, yes)) return value = true, true;
  }
  for (std::string_view no : {"false", "0", "off", "no"}) {
    if (EqualNoCase(text, no)) return value = false, true;
  }
  return false;
}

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

template <class T>
bool ParseWord(const Words<T>& words, std::string_view text, T& value) {
  for (const auto& [v, name] : words) {
    if (EqualNoCase(text, name)) return value = v, true;
  }
  return false;
}

template <class T>
std::string_view WordOf(const Words<T>& words, T value) {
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

std::string EncodeIniOptions(const IniOptions& options) {
  std::string text;
  std::string_view section;
  for (const Key& key : kKeys) {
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
          } else {
            text += SingleLine(value);
          }
        },
        key.field);
    text += '\n';
  }
  return text;
}

IniOptions DecodeIniOptions(std::string_view text) {
  IniOptions options;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      section = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view{};
      continue;
    }
    const size_t eq = line.find('=');
    if (section.empty() || eq == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    for (const Key& key : kKeys) {
      if (!EqualNoCase(section, key.section) || !EqualNoCase(name, key.name)) continue;
      std::visit(
          [&](auto member) {
            auto& field = Part(options, member).*member;
            auto parsed = field;
            bool ok;
            using T = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool>) {
              ok = ParseBool(value, parsed);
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
            } else {
              parsed = std::string(value);
              ok = true;
            }
            if (ok) field = parsed;
          },
          key.field);
    }
  }
  return options;
}

IniOptions ReadIniOptions(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kIniOptionsFileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return {};
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kMaxFileBytes) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  return DecodeIniOptions(text.str());
}

void WriteIniOptions(const IniOptions& options, const std::filesystem::path& folder) {
  const std::string text = EncodeIniOptions(options);
  const std::filesystem::path file = folder / kIniOptionsFileName;
  std::filesystem::path temp = file;
  temp += ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw SettingsFileError(DescribeFileError(errno, /*creating=*/true));
  int failure = 0;
  size_t done = 0;
  while (done < text.size() && failure == 0) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : ENOSPC;
    else done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0 && ::rename(temp.c_str(), file.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temp.c_str());
    throw SettingsFileError(DescribeFileError(failure));
  }
}

}  // namespace dravonel
