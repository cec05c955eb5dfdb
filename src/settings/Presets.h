#pragma once
// Named presets: every option of a run (what Setting.dat and Dravonel.ini
// keep, and the picture logo's file) under a name, without the sources and
// the destination.  Each user preset is one small UTF-8 INI file,
// presets/NAME.ini under the settings folder: [Format], [Size], [Name] and
// [Logo] with the command line's words where it has them, then [Photos] and
// [Batch] as Dravonel.ini writes them.  A few built-in presets come first in
// every list and can be neither replaced nor deleted.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "settings/JobSettings.h"

namespace dravonel {

inline constexpr std::string_view kPresetsFolderName = "presets";
inline constexpr std::string_view kPresetFileExtension = ".ini";
inline constexpr size_t kMaxPresetNameLength = 64;  // characters
// A preset file is a few hundred bytes; anything far larger is not one.
inline constexpr std::uintmax_t kMaxPresetFileBytes = 64 * 1024;

// The font choice a built-in preset gives: the first entry of the font list
// ("Default"), which both front ends select when they fill the list.
inline constexpr int32_t kBuiltInPresetFontChoice = 0;

// A preset that cannot be found, read, written or named so.  what() says why,
// naming the preset.
class PresetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PresetInfo {
  std::string name;
  bool builtIn = false;
  friend bool operator==(const PresetInfo&, const PresetInfo&) = default;
};

// Whether a text may name a preset: 1 to 64 characters, each a letter (ASCII,
// or a letter of the Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic,
// Georgian, kana, CJK or Hangul blocks, in UTF-8), a digit, a space, '-', '_'
// or '.'; neither a '.' first nor a space at either end.  So a name is always
// one plain file name inside the presets folder.
enum class PresetNameCheck {
  Valid,
  Empty,
  TooLong,       // more than kMaxPresetNameLength characters
  LeadingDot,    // a hidden file, or "." and ".."
  EdgeSpace,     // a space first or last
  NotAllowed,    // another character: '/', a control character, a symbol, broken UTF-8
};
PresetNameCheck CheckPresetName(std::string_view name);
// The check's refusal in English, naming the preset; empty for Valid.
std::string DescribePresetNameCheck(PresetNameCheck check, std::string_view name);

// A built-in's name, letter case aside: "web", "email", "thumbs", "square".
bool IsBuiltInPreset(std::string_view name);

// The built-ins in their order, then the user presets of the folder sorted by
// name.  Files of the presets folder whose names are no valid preset names,
// or a built-in's, are left out; a missing folder lists the built-ins.
std::vector<PresetInfo> ListPresets(const std::filesystem::path& settingsFolder);

// `start` with the preset applied: every option the preset names is taken
// from it, the others (and the sources and destination) stay as in `start`.
// A built-in names every option: the program's defaults (JobSettings{}, with
// kBuiltInPresetFontChoice) and its own values over them.  Throws PresetError
// for a refused name, a missing preset ("no preset named ..."), a file that
// cannot be read or is larger than kMaxPresetFileBytes.
JobSettings LoadPreset(const std::filesystem::path& settingsFolder, std::string_view name, const JobSettings& start);

// Writes the preset file, replacing a user preset of that name, through a
// temporary file renamed over it; creates the presets folder as needed.
// Throws PresetError for a refused name, a built-in's name or a failed write.
void SavePreset(const std::filesystem::path& settingsFolder, std::string_view name, const JobSettings& settings);

// Throws PresetError for a refused name, a built-in, a missing preset or a failed removal.
void DeletePreset(const std::filesystem::path& settingsFolder, std::string_view name);

// The preset file's text for the options of `settings`.
std::string EncodePreset(const JobSettings& settings);
// Applies a preset file's text to `settings`: each key it understands with a
// value it understands is taken; an unknown section, key or line and a value
// off its range or list are passed over, keeping the value `settings` had.
// Normalised afterwards.  Never fails.
void DecodePreset(std::string_view text, JobSettings& settings);

}  // namespace dravonel
