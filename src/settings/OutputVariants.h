#pragma once
// Output variants: several outputs made from one decode of each picked file,
// each with a preset's options, into its own sub-folder of the destination.
// "web=web" asks for the preset "web" into DESTINATION/web.  Dravonel.ini
// keeps the window's list as one line, the variants separated by '|'.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "settings/JobSettings.h"

namespace dravonel {

// The most variants one run makes.
inline constexpr size_t kMaxOutputVariants = 16;

// A variant as the user names it: a preset and a sub-folder of the destination.
struct VariantChoice {
  std::string preset;
  std::string subfolder;
  friend bool operator==(const VariantChoice&, const VariantChoice&) = default;
};

// A variant text or list that cannot be used; what() says why, naming it.
class VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "PRESET=SUBFOLDER": a valid preset name, then a relative folder that stays
// inside the destination (no "..", no absolute path, no control character,
// no '|').  Throws VariantError.
VariantChoice ParseVariantChoice(std::string_view text);
// Refuses more than kMaxOutputVariants variants and two variants writing to
// the same folder (the later would replace the earlier's files).
void CheckVariantChoices(const std::vector<VariantChoice>& choices);

// Dravonel.ini's line: "web=web|thumbs=thumbs".  Parsing throws VariantError.
std::string FormatVariantList(const std::vector<VariantChoice>& choices);
std::vector<VariantChoice> ParseVariantList(std::string_view text);

// One output of every picked file: the preset's options, with the run's own
// values (the picked files, the overwrite choice, the shard) from the run's
// settings and the variant's folder as the destination.
struct OutputVariant {
  std::string name;  // the preset's name, shown beside the variant's results
  JobSettings settings;
};

// The run's values a variant takes from the run's settings, whatever its preset holds.
void TakeRunValues(const JobSettings& run, const VariantChoice& choice, JobSettings& variant);

// Each choice's preset applied over `run` (LoadPreset), then TakeRunValues.
// Throws PresetError for a preset that cannot be loaded.
std::vector<OutputVariant> ResolveVariants(const std::filesystem::path& settingsFolder,
                                           const std::vector<VariantChoice>& choices, const JobSettings& run);

}  // namespace dravonel
