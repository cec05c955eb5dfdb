#include "batch/RunChecks.h"

#include <algorithm>
#include <filesystem>

#include "batch/InputList.h"
#include "batch/NameTemplate.h"
#include "batch/OutputNaming.h"

namespace dravonel {

namespace fs = std::filesystem;

std::optional<RunRefusal> CheckRunStart(const JobSettings& settings, int32_t& firstNumber) {
  using Why = RunRefusal::Why;
  const auto& files = settings.SourceFiles;
  // A picked file that has gone is that file's failure; only a pick with no
  // file left at all is nothing to do.
  const bool anyFile = std::any_of(files.begin(), files.end(), [](const std::string& f) {
    std::error_code ec;
    return fs::is_regular_file(f, ec);
  });
  if (!anyFile || settings.DestinationFolder.empty()) return RunRefusal{Why::NothingToDo, {}};
  // Refuse before anything is written rather than at the first file.
  if (settings.Naming == NamingMode::AddWord && !IsSafeNameText(settings.NewWord)) {
    return RunRefusal{Why::UnsafeName, settings.NewWord};
  }
  if (settings.Naming == NamingMode::FixedNameNumbered && !IsSafeNameText(settings.FixedName)) {
    return RunRefusal{Why::UnsafeName, settings.FixedName};
  }
  // An output folder from a list must stay below the destination.
  for (const std::string& sub : settings.OutputSubfolders) {
    if (!IsSafeSubfolder(sub)) return RunRefusal{Why::UnsafeName, sub};
  }
  if (!settings.Batch.NameTemplate.empty()) {
    try {
      CheckNameTemplate(settings.Batch.NameTemplate, OutputExtension(settings.Target()).size());
    } catch (const NameTemplateError& e) {
      return RunRefusal{Why::BadNameTemplate, e.what()};
    }
  }
  firstNumber = 1;
  if (settings.Naming == NamingMode::NumberFrom && !ParseWholeNumber(settings.StartNumber, firstNumber)) {
    return RunRefusal{Why::BadStartNumber, settings.StartNumber};
  }
  return std::nullopt;
}

std::string CanonicalPathKey(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

bool PathTaken(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

OverwriteDecision::OverwriteDecision(const JobSettings& settings, OverwriteState& state, RunHost& host,
                                     const std::vector<std::string>& sources)
    : settings_(settings), state_(state), host_(host), sources_(sources) {}

bool OverwriteDecision::Confirm(const std::string& path) {
  if (ReplacesSilently() || !PathTaken(path)) return true;
  if (state_.CheckBoxWarning) return state_.OverwriteAnswer == 1;
  if (!sourceKeys_) {
    sourceKeys_.emplace();
    for (const std::string& f : sources_) sourceKeys_->insert(CanonicalPathKey(f));
  }
  host_.ShowOverwriteWindow(state_, OverwriteQuestion{path, sourceKeys_->count(CanonicalPathKey(path)) > 0});
  return state_.OverwriteAnswer == 1;
}

bool OverwriteDecision::KeepsExistingWithoutAsking() const {
  const bool keeps = host_.StandingOverwriteAnswer() == false || (state_.CheckBoxWarning && state_.OverwriteAnswer != 1);
  return keeps && !ReplacesSilently();
}

}  // namespace dravonel
