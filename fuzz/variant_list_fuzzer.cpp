// Feeds arbitrary text to the output variants' list and to one variant's
// text.  What is taken must name valid presets and folders that stay inside
// the destination, and the list written from it must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "settings/OutputVariants.h"
#include "settings/Presets.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "variant list invariant broken: %s\n", what);
  std::abort();
}

void CheckChoice(const dravonel::VariantChoice& c) {
  using namespace dravonel;
  if (CheckPresetName(c.preset) != PresetNameCheck::Valid) Broken("an invalid preset name taken");
  const std::filesystem::path folder(c.subfolder);
  if (c.subfolder.empty() || folder.is_absolute()) Broken("an empty or full folder path taken");
  for (const auto& part : folder) {
    if (part == "..") Broken("a folder leaving the destination taken");
  }
  JobSettings run;
  run.DestinationFolder = "/out";
  JobSettings variant;
  TakeRunValues(run, c, variant);
  const auto rel = std::filesystem::path(variant.DestinationFolder).lexically_relative("/out");
  if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".") Broken("the variant's folder is not below the destination");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CheckChoice(ParseVariantChoice(text));
  } catch (const VariantError&) {
  }
  try {
    const std::vector<VariantChoice> choices = ParseVariantList(text);
    if (choices.size() > kMaxOutputVariants) Broken("too many variants taken");
    for (const VariantChoice& c : choices) CheckChoice(c);
    if (ParseVariantList(FormatVariantList(choices)) != choices) Broken("a list does not read back as written");
  } catch (const VariantError&) {
  }
  return 0;
}
