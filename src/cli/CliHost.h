#pragma once
// The terminal side of a run: messages to standard error, questions on
// standard input, a progress line, and the record of every file for the summary.

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/RunHost.h"
#include "cli/CliOptions.h"

namespace dravonel::cli {

class CliHost final : public RunHost {
 public:
  // `outputs`: the outputs the run makes (files, times variants), for the progress line.
  CliHost(std::istream& in, std::ostream& err, OverwriteMode overwrite, ErrorMode onError, bool progress,
          size_t outputs);

  void RunRefused(const RunRefusal& refusal) override;
  void FileFailed(const FileOutcome& outcome) override;
  bool AskToContinue(const FileOutcome& outcome) override;
  void ShowOverwriteWindow(OverwriteState& state, const OverwriteQuestion& question) override;
  std::optional<bool> StandingOverwriteAnswer() const override;
  void ProcessPendingMessages() override {}
  void SetProgress(int) override {}
  void FileDone(const FileOutcome& outcome) override;

  // Removes the progress line before the summary.
  void ClearProgress();

 private:
  std::string ReadAnswer(const std::string& prompt);
  void Print(const std::string& line);

  std::istream& in_;
  std::ostream& err_;
  OverwriteMode overwrite_;
  ErrorMode onError_;
  bool progress_;
  bool progressShown_ = false;
  size_t total_;
  size_t done_ = 0;
  bool failureTold_ = false;  // the current file's failure was printed when it happened
  std::string damageTold_;    // the source whose damage was last printed: once for all its variants
  std::chrono::steady_clock::time_point started_;
};

// The lines printed after a run: skipped, renamed and failed files, then the
// counts; with output variants, each line and each variant's counts marked
// with the variant's name, then the counts of all.
std::string Summary(const std::vector<FileOutcome>& files, const std::vector<std::string>& folders, double seconds);

}  // namespace dravonel::cli
