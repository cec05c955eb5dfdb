#include "settings/Presets.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <system_error>

#include "settings/IniText.h"
#include "settings/SettingsFiles.h"

namespace dravonel {

namespace {

namespace fs = std::filesystem;
using ini::EqualNoCase;

// ---- keys of the preset's own sections ----

// The value of a list position that names no entry (-1).  Not "none": the
// filter list has an entry of that name.
constexpr std::string_view kUnset = "unset";

struct PresetKey {
  std::string_view section;
  std::string_view name;
  std::function<std::string(const JobSettings&)> encode;
  // Takes the value into the settings; a value it does not understand changes nothing.
  std::function<void(std::string_view, JobSettings&)> decode;
};

template <typename T, size_t N>
const Choice<T>* FindWord(const std::array<Choice<T>, N>& list, std::string_view word) {
  for (const Choice<T>& c : list) {
    if (EqualNoCase(word, c.keyword) || (!c.alias.empty() && EqualNoCase(word, c.alias))) return &c;
  }
  return nullptr;
}

// A whole number from `lo` to `hi`, optionally signed, nothing else.
bool ParseNumber(std::string_view text, int64_t lo, int64_t hi, int32_t& value) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return false;
  int64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n < lo || n > hi) return false;
  value = static_cast<int32_t>(n);
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A text on one line; quoted when its ends would otherwise be trimmed or
// taken for quotes, so it reads back as written.
std::string QuotedText(std::string_view text) {
  const std::string line(text.substr(0, text.find_first_of("\r\n")));
  const bool quote = !line.empty() && (IsBlank(line.front()) || IsBlank(line.back()) || line.front() == '"');
  if (!quote) return line;
  std::string quoted(1, '"');
  quoted.append(line);
  quoted += '"';
  return quoted;
}

// A value as read: what a lone carriage return would end on writing is left out here too.
std::string UnquotedText(std::string_view value) {
  value = ini::Trim(value.substr(0, value.find('\r')));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

template <typename E, size_t N>
PresetKey Radio(std::string_view section, std::string_view name, E JobSettings::*field,
                const std::array<Choice<E>, N>& list) {
  return {section, name, [field, &list](const JobSettings& s) { return std::string(ChoiceFor(list, s.*field).keyword); },
          [field, &list](std::string_view value, JobSettings& s) {
            if (const Choice<E>* c = FindWord(list, value)) s.*field = c->value;
          }};
}

template <typename T, size_t N>
PresetKey Position(std::string_view section, std::string_view name, int32_t JobSettings::*field,
                   const std::array<Choice<T>, N>& list) {
  return {section, name,
          [field, &list](const JobSettings& s) {
            const Choice<T>* entry = ListEntryAt(list, s.*field);
            return std::string(entry ? entry->keyword : kUnset);
          },
          [field, &list](std::string_view value, JobSettings& s) {
            if (EqualNoCase(value, kUnset)) s.*field = kNoListEntry;
            else if (const Choice<T>* c = FindWord(list, value)) s.*field = static_cast<int32_t>(c - list.data());
          }};
}

PresetKey Number(std::string_view section, std::string_view name, int32_t JobSettings::*field, int32_t lo, int32_t hi) {
  return {section, name, [field](const JobSettings& s) { return std::to_string(s.*field); },
          [field, lo, hi](std::string_view value, JobSettings& s) { ParseNumber(value, lo, hi, s.*field); }};
}

PresetKey Text(std::string_view section, std::string_view name, std::string JobSettings::*field) {
  return {section, name, [field](const JobSettings& s) { return QuotedText(s.*field); },
          [field](std::string_view value, JobSettings& s) { s.*field = UnquotedText(value); }};
}

PresetKey Flag(std::string_view section, std::string_view name, bool JobSettings::*field) {
  return {section, name, [field](const JobSettings& s) { return std::string(s.*field ? "true" : "false"); },
          [field](std::string_view value, JobSettings& s) { ini::ParseBool(value, s.*field); }};
}

// The text logo's colour: a fixed colour by the command line's name, the
// desktop's colours by their list captions, the custom colour as "custom".
PresetKey Colour() {
  return {"Logo", "Colour",
          [](const JobSettings& s) {
            const ColourChoice* entry = ListEntryAt(kColourList, s.TextLogoColor);
            if (!entry) return std::string(kUnset);
            if (s.TextLogoColor == 0) return std::string("custom");
            return std::string(entry->keyword.empty() ? entry->caption : entry->keyword);
          },
          [](std::string_view value, JobSettings& s) {
            if (EqualNoCase(value, kUnset)) s.TextLogoColor = kNoListEntry;
            if (EqualNoCase(value, "custom")) s.TextLogoColor = 0;
            for (size_t i = 1; i < kColourList.size(); ++i) {
              const ColourChoice& c = kColourList[i];
              if ((!c.keyword.empty() && EqualNoCase(value, c.keyword)) || EqualNoCase(value, c.caption)) {
                s.TextLogoColor = static_cast<int32_t>(i);
              }
            }
          }};
}

// Sections in file order; a section's keys are consecutive.
const std::vector<PresetKey>& Keys() {
  static const std::vector<PresetKey> keys = {
      Radio("Format", "Format", &JobSettings::Format, kOutputFormatChoices),
      Radio("Format", "BmpDepth", &JobSettings::BmpDepth, kBmpDepthChoices),
      Number("Format", "Quality", &JobSettings::Quality, 0, 100),
      Number("Format", "PngLevel", &JobSettings::PngCompression, 0, 9),
      Position("Format", "GifPalette", &JobSettings::GifPalette, kGifPaletteList),
      Position("Format", "GifDither", &JobSettings::GifDither, kGifDitherList),
      Position("Format", "GifCompression", &JobSettings::GifCompressionKind, kGifCompressionList),
      Position("Format", "Filter", &JobSettings::Filter, kResampleFilterList),
      Number("Format", "Sharpness", &JobSettings::Sharpness, 1, 5),

      Radio("Size", "SizeRule", &JobSettings::SizeRule, kSizeModeChoices),
      Text("Size", "SizePixels", &JobSettings::SizePixels),
      Text("Size", "SizePercent", &JobSettings::SizePercent),
      Text("Size", "SizeCentimetres", &JobSettings::SizeCentimetres),
      Text("Size", "SizeMillimetres", &JobSettings::SizeMillimetres),
      Text("Size", "CustomWidth", &JobSettings::CustomWidth),
      Text("Size", "CustomHeight", &JobSettings::CustomHeight),

      Radio("Name", "Naming", &JobSettings::Naming, kNamingModeChoices),
      Text("Name", "NewWord", &JobSettings::NewWord),
      Text("Name", "StartNumber", &JobSettings::StartNumber),
      Text("Name", "FixedName", &JobSettings::FixedName),
      // The two collision boxes, always opposite, in the command line's words.
      {"Name", "Overwrite", [](const JobSettings& s) { return std::string(s.ReplaceWithoutWarning ? "yes" : "ask"); },
       [](std::string_view value, JobSettings& s) {
         if (EqualNoCase(value, "yes")) s.SetReplaceWithoutWarning(true);
         if (EqualNoCase(value, "ask")) s.SetWarnOnCollision(true);
       }},

      Radio("Logo", "Place", &JobSettings::LogoPlace, kLogoPositionChoices),
      Flag("Logo", "PictureLogo", &JobSettings::PictureLogoOn),
      // The picture as the latest OK of the picker left it.
      {"Logo", "PictureFile", [](const JobSettings& s) { return QuotedText(s.PictureLogoFile); },
       [](std::string_view value, JobSettings& s) {
         s.PictureLogoFile = s.PictureLogoPathText = UnquotedText(value);
         s.PictureLogoPicked = !s.PictureLogoFile.empty();
       }},
      Flag("Logo", "PictureScaled", &JobSettings::PictureLogoScaled),
      Text("Logo", "PicturePercent", &JobSettings::PictureLogoPercent),
      Flag("Logo", "TextLogo", &JobSettings::TextLogoOn),
      Text("Logo", "Text", &JobSettings::TextLogoText),
      Position("Logo", "FontSize", &JobSettings::TextLogoFontSize, kFontSizeList),
      // A position in the platform's font list, which has no fixed names.
      {"Logo", "FontPosition",
       [](const JobSettings& s) { return s.TextLogoFontName < 0 ? std::string(kUnset) : std::to_string(s.TextLogoFontName); },
       [](std::string_view value, JobSettings& s) {
         if (EqualNoCase(value, kUnset)) s.TextLogoFontName = kNoListEntry;
         else ParseNumber(value, 0, INT32_MAX, s.TextLogoFontName);
       }},
      Position("Logo", "FontStyle", &JobSettings::TextLogoFontStyle, kFontStyleList),
      Colour(),
  };
  return keys;
}

// ---- built-ins ----

struct BuiltIn {
  std::string_view name;
  void (*apply)(JobSettings&);
};

void Pixels(JobSettings& s, const char* longerSide) {
  s.SizeRule = SizeMode::PixelsKeepAspect;
  s.SizePixels = longerSide;
}

const std::array<BuiltIn, 4> kBuiltIns = {{
    {"web",
     [](JobSettings& s) {
       Pixels(s, "1600");
       s.Format = OutputFormat::Jpg;
       s.Quality = 82;
       s.Sharpness = 2;
       s.Photo.KeepMetadata = true;
       s.Photo.KeepGps = false;
     }},
    {"email",
     [](JobSettings& s) {
       Pixels(s, "1024");
       s.Format = OutputFormat::Jpg;
       s.Quality = 75;
     }},
    {"thumbs",
     [](JobSettings& s) {
       Pixels(s, "300");
       s.Batch.Format = FormatOverride::Webp;
       s.Quality = 75;
     }},
    {"square",
     [](JobSettings& s) {
       s.SizeRule = SizeMode::Custom;
       s.CustomWidth = s.CustomHeight = "1080";
       s.Batch.CustomFit = FitMode::Fill;
       s.Batch.Crop = CropMode::Smart;
       s.Format = OutputFormat::Jpg;
       s.Quality = 85;
     }},
}};

const BuiltIn* FindBuiltIn(std::string_view name) {
  for (const BuiltIn& b : kBuiltIns) {
    if (EqualNoCase(name, b.name)) return &b;
  }
  return nullptr;
}

// `to` takes every option of `from`; its sources, destination and share of the run stay.
void TakeOptions(JobSettings& to, const JobSettings& from) {
  JobSettings result = from;
  result.SourceFiles = std::move(to.SourceFiles);
  result.OutputSubfolders = std::move(to.OutputSubfolders);
  result.ShardIndex = to.ShardIndex;
  result.ShardCount = to.ShardCount;
  result.SourceFolder = std::move(to.SourceFolder);
  result.DestinationFolder = std::move(to.DestinationFolder);
  to = std::move(result);
}

// ---- names ----

// One UTF-8 character at the start of `text`: its length, or 0 when the bytes
// are no well-formed character (overlong forms and surrogates included).
size_t NextCharacter(std::string_view text, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length;
  char32_t least;
  if (lead < 0x80) return c = lead, 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000, c = lead & 0x07;
  else return 0;
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// Letters beyond ASCII, by the blocks of the scripts that write them (their
// punctuation, symbols and combining marks left out).
bool IsLetter(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kLetters[] = {
      {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02AF},  // Latin-1, Latin Extended-A and -B, IPA
      {0x0386, 0x0386}, {0x0388, 0x03FF},                    // Greek
      {0x0400, 0x0481}, {0x048A, 0x052F},                    // Cyrillic
      {0x0531, 0x0556}, {0x0561, 0x0587},                    // Armenian
      {0x05D0, 0x05EA},                                      // Hebrew
      {0x0620, 0x064A},                                      // Arabic
      {0x10A0, 0x10FF},                                      // Georgian
      {0x1E00, 0x1FBC},                                      // Latin Extended Additional, Greek Extended
      {0x3041, 0x3096}, {0x30A1, 0x30FA},                    // Hiragana, Katakana
      {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},                    // CJK ideographs
      {0xAC00, 0xD7A3},                                      // Hangul syllables
  };
  return std::any_of(std::begin(kLetters), std::end(kLetters),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

bool AllowedCharacter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '_' || c == '.' || (c >= 0x80 && IsLetter(c));
}

std::string Quoted(std::string_view name) {
  std::string quoted(1, '\'');
  quoted.append(name);
  quoted += '\'';
  return quoted;
}

void RequireValidName(std::string_view name) {
  const PresetNameCheck check = CheckPresetName(name);
  if (check != PresetNameCheck::Valid) throw PresetError(DescribePresetNameCheck(check, name));
}

fs::path PresetsFolder(const fs::path& settingsFolder) { return settingsFolder / kPresetsFolderName; }

fs::path PresetFile(const fs::path& settingsFolder, std::string_view name) {
  return PresetsFolder(settingsFolder) / (std::string(name) + std::string(kPresetFileExtension));
}

}  // namespace

PresetNameCheck CheckPresetName(std::string_view name) {
  if (name.empty()) return PresetNameCheck::Empty;
  size_t characters = 0;
  for (std::string_view rest = name; !rest.empty(); ++characters) {
    char32_t c = 0;
    const size_t length = NextCharacter(rest, c);
    if (length == 0 || !AllowedCharacter(c)) return PresetNameCheck::NotAllowed;
    rest.remove_prefix(length);
  }
  if (characters > kMaxPresetNameLength) return PresetNameCheck::TooLong;
  if (name.front() == '.') return PresetNameCheck::LeadingDot;
  if (name.front() == ' ' || name.back() == ' ') return PresetNameCheck::EdgeSpace;
  return PresetNameCheck::Valid;
}

std::string DescribePresetNameCheck(PresetNameCheck check, std::string_view name) {
  switch (check) {
    case PresetNameCheck::Valid: return {};
    case PresetNameCheck::Empty: return "a preset needs a name";
    case PresetNameCheck::TooLong:
      return "preset name " + Quoted(name) + " is longer than " + std::to_string(kMaxPresetNameLength) + " characters";
    case PresetNameCheck::LeadingDot: return "preset name " + Quoted(name) + " may not begin with '.'";
    case PresetNameCheck::EdgeSpace: return "preset name " + Quoted(name) + " may not begin or end with a space";
    case PresetNameCheck::NotAllowed:
      return "preset name " + Quoted(name) + " may hold only letters, digits, spaces, '-', '_' and '.'";
  }
  return {};
}

bool IsBuiltInPreset(std::string_view name) { return FindBuiltIn(name) != nullptr; }

std::vector<PresetInfo> ListPresets(const fs::path& settingsFolder) {
  std::vector<PresetInfo> presets;
  for (const BuiltIn& b : kBuiltIns) presets.push_back({std::string(b.name), true});
  std::vector<PresetInfo> own;
  std::error_code ec;
  for (fs::directory_iterator it(PresetsFolder(settingsFolder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!file.ends_with(kPresetFileExtension)) continue;
    const std::string name = file.substr(0, file.size() - kPresetFileExtension.size());
    std::error_code typeError;
    if (CheckPresetName(name) != PresetNameCheck::Valid || IsBuiltInPreset(name) || !it->is_regular_file(typeError)) {
      continue;
    }
    own.push_back({name, false});
  }
  std::sort(own.begin(), own.end(), [](const PresetInfo& a, const PresetInfo& b) { return a.name < b.name; });
  presets.insert(presets.end(), own.begin(), own.end());
  return presets;
}

JobSettings LoadPreset(const fs::path& settingsFolder, std::string_view name, const JobSettings& start) {
  RequireValidName(name);
  JobSettings result = start;
  if (const BuiltIn* builtIn = FindBuiltIn(name)) {
    JobSettings options;
    options.TextLogoFontName = kBuiltInPresetFontChoice;
    builtIn->apply(options);
    TakeOptions(result, options);
    return result;
  }
  const ini::SmallFile file = ini::ReadSmallFile(PresetFile(settingsFolder, name), kMaxPresetFileBytes);
  switch (file.status) {
    case ini::SmallFileStatus::Read: break;
    case ini::SmallFileStatus::Missing: throw PresetError("no preset named " + Quoted(name));
    case ini::SmallFileStatus::TooLarge:
      throw PresetError("preset " + Quoted(name) + ": the file is larger than " +
                        std::to_string(kMaxPresetFileBytes / 1024) + " KiB");
    case ini::SmallFileStatus::Unreadable: throw PresetError("preset " + Quoted(name) + ": " + file.reason);
  }
  DecodePreset(file.text, result);
  return result;
}

void SavePreset(const fs::path& settingsFolder, std::string_view name, const JobSettings& settings) {
  RequireValidName(name);
  if (IsBuiltInPreset(name)) throw PresetError(Quoted(name) + " is a built-in preset and cannot be replaced");
  std::error_code ec;
  fs::create_directories(PresetsFolder(settingsFolder), ec);
  if (ec) throw PresetError("cannot write preset " + Quoted(name) + ": " + DescribeFileError(ec.value(), true));
  // Hidden and of this process: never listed, never another writer's.
  const fs::path temp = PresetsFolder(settingsFolder) /
                        ("." + std::string(name) + std::string(kPresetFileExtension) + "." + std::to_string(::getpid()) + ".tmp");
  try {
    ini::ReplaceFile(PresetFile(settingsFolder, name), temp, EncodePreset(settings));
  } catch (const SettingsFileError& e) {
    throw PresetError("cannot write preset " + Quoted(name) + ": " + e.what());
  }
}

void DeletePreset(const fs::path& settingsFolder, std::string_view name) {
  RequireValidName(name);
  if (IsBuiltInPreset(name)) throw PresetError(Quoted(name) + " is a built-in preset and cannot be deleted");
  const fs::path file = PresetFile(settingsFolder, name);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (!fs::is_regular_file(status) && !fs::is_symlink(status)) throw PresetError("no preset named " + Quoted(name));
  if (!fs::remove(file, ec) || ec) {
    if (!ec) throw PresetError("no preset named " + Quoted(name));
    throw PresetError("cannot delete preset " + Quoted(name) + ": " + DescribeFileError(ec.value()));
  }
}

std::string EncodePreset(const JobSettings& settings) {
  std::string text;
  std::string_view section;
  for (const PresetKey& key : Keys()) {
    if (key.section != section) {
      section = key.section;
      if (!text.empty()) text += '\n';
      text += '[';
      text += section;
      text += "]\n";
    }
    text += key.name;
    text += '=';
    text += key.encode(settings);
    text += '\n';
  }
  text += '\n';
  text += EncodeIniOptions(settings.Ini(), false);  // a preset holds options, not windows
  return text;
}

void DecodePreset(std::string_view text, JobSettings& settings) {
  ini::ForEachValue(text, [&](std::string_view section, std::string_view name, std::string_view value) {
    for (const PresetKey& key : Keys()) {
      if (EqualNoCase(section, key.section) && EqualNoCase(name, key.name)) key.decode(value, settings);
    }
  });
  IniOptions options = settings.Ini();
  DecodeIniOptions(text, options);
  options.Windows = settings.Windows;  // a preset does not move or lay out the windows
  options.FileList = settings.FileList;
  options.Variants = settings.Variants;  // nor does it choose the variants
  settings.TakeIni(options);
  settings.Normalise();
}

}  // namespace dravonel
