#pragma once
// dravonel-cli's command line: the syntax through QCommandLineParser, the
// values through keyword tables, the result a JobSettings.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "qt/InterfaceLanguage.h"
#include "settings/JobSettings.h"
#include "settings/OutputVariants.h"

namespace dravonel::cli {

// A command line that cannot be run; what() says why (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class OverwriteMode { Ask, Yes, No };
// What to do when a file cannot be loaded or resized.
enum class ErrorMode { Continue, Stop, Ask };

struct CliOptions {
  JobSettings settings;  // every option applied, the settings file first
  std::string output;
  std::vector<std::string> files;
  std::optional<std::string> filesFrom;  // --files-from: a list file, "-" for standard input
  bool nulSeparated = false;             // -0: the list is NUL-separated
  std::optional<std::string> saveSettings;
  std::optional<std::string> savePreset;  // --save-preset: a name already checked
  // Where the presets live: the window's settings folder.  Found only when a
  // preset option is given.
  std::filesystem::path settingsFolder;
  // --variant: each a preset with the other options given over it, as after
  // --preset; its destination and the run's own values are set when the run starts.
  std::vector<VariantChoice> variantChoices;
  std::vector<OutputVariant> variants;
  std::optional<std::string> font;  // resolved against the font list once Qt is up
  std::optional<Rgb> customColour;
  OverwriteMode overwrite = OverwriteMode::No;
  ErrorMode onError = ErrorMode::Continue;
  int jobs = 0;  // 0: one per core
  std::optional<InterfaceLanguage> language;  // --lang; otherwise the locale decides
  bool quiet = false, listFonts = false, listPresets = false, help = false, version = false;
};

// Parses the arguments (without the program name).  `terminal` tells whether
// questions can be asked, which decides the default overwrite mode.  Reads the
// --settings file or the --preset.  Throws UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& args, bool terminal);

// The folder of a --settings or --save-settings file, where Dravonel.ini goes.
std::filesystem::path SettingsFileFolder(const std::string& settingsFile);

// The --help text, made from the option declarations and keyword tables.
std::string CliHelpText();

}  // namespace dravonel::cli
