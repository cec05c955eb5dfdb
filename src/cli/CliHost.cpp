#include "cli/CliHost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <ostream>

#include "batch/RunMessages.h"
#include "cli/AsciiLower.h"
#include "cli/QuotedName.h"

namespace dravonel::cli {

namespace fs = std::filesystem;
using Result = FileOutcome::Result;

CliHost::CliHost(std::istream& in, std::ostream& err, OverwriteMode overwrite, ErrorMode onError, bool progress,
                 size_t outputs)
    : in_(in),
      err_(err),
      overwrite_(overwrite),
      onError_(onError),
      progress_(progress),
      total_(outputs),
      started_(std::chrono::steady_clock::now()) {}

void CliHost::ClearProgress() {
  if (progressShown_) err_ << "\r\033[K" << std::flush;
  progressShown_ = false;
}

void CliHost::Print(const std::string& line) {
  ClearProgress();
  err_ << line << "\n" << std::flush;
}

void CliHost::RunRefused(const RunRefusal& refusal) { Print(messages::ForRefusal(refusal)); }

void CliHost::FileFailed(const FileOutcome& outcome) {
  failureTold_ = true;
  // Names from outside, quoted as ls quotes them, so that none can move the cursor.
  FileOutcome shown = outcome;
  shown.name = QuotedName(outcome.name);
  shown.output = QuotedName(outcome.output);
  Print(messages::ForFailure(shown));
  // The reason on a line of its own; a refused name is the whole story.
  if (outcome.result != Result::NameRefused && !outcome.reason.empty()) Print("  " + EscapedControls(outcome.reason));
}

std::string CliHost::ReadAnswer(const std::string& prompt) {
  ClearProgress();
  err_ << prompt << std::flush;
  std::string line;
  if (!std::getline(in_, line)) {
    err_ << "\n";
    return "n";  // no one to answer: the safe choice
  }
  return line;
}

bool CliHost::AskToContinue(const FileOutcome&) {
  switch (onError_) {
    case ErrorMode::Continue: return true;
    case ErrorMode::Stop:
      Print("dravonel-cli: stopping at the first failure (--stop-on-error)");
      return false;
    case ErrorMode::Ask: break;
  }
  // The failure itself was printed with its reason; ask only the question.
  const std::string answer = AsciiLower(ReadAnswer(messages::Continue() + " [y/n] "));
  return answer == "y" || answer == "yes" || answer == "д" || answer == "да";
}

std::optional<bool> CliHost::StandingOverwriteAnswer() const {
  if (overwrite_ == OverwriteMode::Ask) return std::nullopt;
  return overwrite_ == OverwriteMode::Yes;
}

void CliHost::ShowOverwriteWindow(OverwriteState& state, const OverwriteQuestion& question) {
  if (overwrite_ != OverwriteMode::Ask) {
    state.OverwriteAnswer = overwrite_ == OverwriteMode::Yes ? 1 : 0;
    state.CheckBoxWarning = true;
    return;
  }
  Print("File exists: " + QuotedName(question.target) +
        (question.isSource ? " (one of this run's own source files)" : ""));
  const std::string answer = ReadAnswer("Replace it? [y]es, [n]o, [a]ll yes, [N]one (no to all): ");
  const std::string lower = AsciiLower(answer);
  state.OverwriteAnswer = lower == "y" || lower == "yes" || lower == "a" ? 1 : 0;
  state.CheckBoxWarning = lower == "a" || answer == "N";
}

void CliHost::FileDone(const FileOutcome& outcome) {
  ++done_;
  const std::string name = fs::path(outcome.source).filename().string();
  // A damaged file went on from what could be decoded: say so under its name.
  if (!outcome.damage.empty() && outcome.result != Result::LoadFailed &&
      (outcome.variant.empty() || damageTold_ != outcome.source)) {
    damageTold_ = outcome.source;
    Print("dravonel-cli: damaged file " + QuotedName(name) + ", processed from what could be decoded:");
    Print("  " + EscapedControls(outcome.damage));
  }
  // With several files a failed resize is asked about rather than told; say what happened first.
  if (outcome.result == Result::ResizeFailed && !failureTold_) FileFailed(outcome);
  failureTold_ = false;
  if (progress_) {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f files/s", secs > 0 ? static_cast<double>(done_) / secs : 0.0);
    err_ << "\r\033[K[" << done_ << "/" << total_ << "] " << QuotedName(name) << "  " << rate << std::flush;
    progressShown_ = true;
  }
}

namespace {

struct Counts {
  int written = 0, skipped = 0, failed = 0, notRun = 0, damaged = 0;
  std::string Line() const {
    std::string text = std::to_string(written) + " written, " + std::to_string(skipped) + " skipped, " +
                       std::to_string(failed) + " failed";
    if (damaged) text += ", " + std::to_string(damaged) + " damaged";
    if (notRun) text += ", " + std::to_string(notRun) + " not processed";
    return text;
  }
};

}  // namespace

std::string Summary(const std::vector<FileOutcome>& files, const std::vector<std::string>& folders, double seconds) {
  std::string text;
  Counts all;
  all.skipped = static_cast<int>(folders.size());
  std::vector<std::pair<std::string, Counts>> variants;  // in the order they first come
  for (const auto& f : folders) text += "skipped (folder): " + QuotedName(f) + "\n";
  for (const auto& f : files) {
    Counts none;
    Counts* mine = &none;
    std::string mark;
    if (!f.variant.empty()) {
      auto it = std::find_if(variants.begin(), variants.end(), [&](const auto& v) { return v.first == f.variant; });
      if (it == variants.end()) it = variants.insert(variants.end(), {f.variant, Counts{}});
      mine = &it->second;
      mark = "[" + EscapedControls(f.variant) + "] ";
    }
    auto count = [&](int Counts::*field) {
      ++(all.*field);
      ++(mine->*field);
    };
    switch (f.result) {
      case Result::Written:
        count(&Counts::written);
        if (!f.damage.empty()) {
          count(&Counts::damaged);
          text += mark + "damaged: " + QuotedName(f.source) + " -> " + QuotedName(f.output) + ": " +
                  EscapedControls(f.damage) + " (written from what could be decoded)\n";
        }
        if (f.renamed) {
          text += mark + "renamed: " + QuotedName(f.source) + " -> " + QuotedName(f.output) +
                  " (name already used in this run)\n";
        }
        break;
      case Result::Skipped:
        count(&Counts::skipped);
        text += mark + "skipped (exists): " + QuotedName(f.source) + " -> " + QuotedName(f.output) + "\n";
        break;
      case Result::NotReached: count(&Counts::notRun); break;
      default:
        count(&Counts::failed);
        text += mark + "failed: " + QuotedName(f.source) + ": " + EscapedControls(f.reason) + "\n";
        break;
    }
  }
  for (const auto& [name, counts] : variants) text += "[" + EscapedControls(name) + "] " + counts.Line() + "\n";
  char tail[64];
  std::snprintf(tail, sizeof tail, " in %.2f s\n", seconds);
  return text + all.Line() + tail;
}

}  // namespace dravonel::cli
