#include "settings/OutputVariants.h"

#include <set>

#include "settings/Presets.h"

namespace dravonel {

namespace fs = std::filesystem;

namespace {

constexpr char kListSeparator = '|';

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void CheckSubfolder(std::string_view folder) {
  const std::string shown = Quoted(folder);
  if (folder.empty()) throw VariantError("the variant's folder is empty");
  for (const char c : folder) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) throw VariantError("the variant's folder " + shown + " holds a control character");
    if (c == kListSeparator) throw VariantError("the variant's folder " + shown + " holds a '|'");
  }
  const fs::path path(folder);
  if (path.is_absolute() || folder.front() == '/') {
    throw VariantError("the variant's folder " + shown + " must be a folder inside the destination, not a full path");
  }
  bool named = false;
  for (const fs::path& part : path) {
    if (part == "..") throw VariantError("the variant's folder " + shown + " would leave the destination");
    if (!part.empty() && part != ".") named = true;
  }
  if (!named) throw VariantError("the variant's folder " + shown + " names no folder inside the destination");
}

// "a/./b/" as "a/b": one spelling for one folder.
std::string NormalFolder(std::string_view folder) {
  std::string normal = fs::path(folder).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

VariantChoice ParseVariantChoice(std::string_view text) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    throw VariantError("the variant " + Quoted(text) + " is not PRESET=FOLDER");
  }
  VariantChoice choice{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
  const PresetNameCheck check = CheckPresetName(choice.preset);
  if (check != PresetNameCheck::Valid) throw VariantError(DescribePresetNameCheck(check, choice.preset));
  CheckSubfolder(choice.subfolder);
  return choice;
}

void CheckVariantChoices(const std::vector<VariantChoice>& choices) {
  if (choices.size() > kMaxOutputVariants) {
    throw VariantError("at most " + std::to_string(kMaxOutputVariants) + " variants can be made in one run");
  }
  std::set<std::string> folders;
  for (const VariantChoice& c : choices) {
    if (!folders.insert(NormalFolder(c.subfolder)).second) {
      throw VariantError("two variants write to the folder " + Quoted(c.subfolder) +
                         "; each variant needs a folder of its own");
    }
  }
}

std::string FormatVariantList(const std::vector<VariantChoice>& choices) {
  std::string text;
  for (const VariantChoice& c : choices) {
    if (!text.empty()) text += kListSeparator;
    text += c.preset + "=" + c.subfolder;
  }
  return text;
}

std::vector<VariantChoice> ParseVariantList(std::string_view text) {
  std::vector<VariantChoice> choices;
  while (!text.empty()) {
    const size_t end = text.find(kListSeparator);
    choices.push_back(ParseVariantChoice(text.substr(0, end)));
    if (choices.size() > kMaxOutputVariants) break;  // refused below, before reading on
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
    if (text.empty()) throw VariantError("the variant list ends with '|'");
  }
  CheckVariantChoices(choices);
  return choices;
}

void TakeRunValues(const JobSettings& run, const VariantChoice& choice, JobSettings& variant) {
  variant.SourceFiles = run.SourceFiles;
  variant.OutputSubfolders = run.OutputSubfolders;
  variant.SourceFolder = run.SourceFolder;
  variant.ShardIndex = run.ShardIndex;
  variant.ShardCount = run.ShardCount;
  variant.WarnOnCollision = run.WarnOnCollision;
  variant.ReplaceWithoutWarning = run.ReplaceWithoutWarning;
  variant.Batch.IncludeSubfolders = run.Batch.IncludeSubfolders;
  variant.Batch.ContinueOnErrors = run.Batch.ContinueOnErrors;
  variant.DestinationFolder = (fs::path(run.DestinationFolder) / NormalFolder(choice.subfolder)).string();
}

std::vector<OutputVariant> ResolveVariants(const fs::path& settingsFolder, const std::vector<VariantChoice>& choices,
                                           const JobSettings& run) {
  std::vector<OutputVariant> variants;
  for (const VariantChoice& c : choices) {
    OutputVariant v{c.preset, LoadPreset(settingsFolder, c.preset, run)};
    TakeRunValues(run, c, v.settings);
    variants.push_back(std::move(v));
  }
  return variants;
}

}  // namespace dravonel
