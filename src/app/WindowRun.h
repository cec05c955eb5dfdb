#pragma once
#include <atomic>
#include <filesystem>

#include "batch/FileSteps.h"
#include "batch/RunDriver.h"
#include "batch/RunHost.h"
#include "settings/JobSettings.h"

namespace dravonel {

// What the window needs to know when a run has ended.
struct WindowRunResult {
  bool stopped = false;  // ended early at the user's request
  int written = 0;       // outputs written
  std::vector<FileOutcome> failed;  // files that failed, in the order picked
  std::vector<FileOutcome> damaged;  // files written from a damaged source
  RunReport report;      // every file's outcome, for the file list
  double seconds = 0;    // how long the run took
};

// Runs the pipeline for the start button and ends it early on request.
class WindowRun {
 public:
  // `settingsFolder` holds the presets the output variants name.
  WindowRun(JobSettings& settings, RunMemory& memory, RunHost& host, const TextLogoResources& text,
            std::filesystem::path settingsFolder);
  // The start button: preconditions (with their message), then the run.
  WindowRunResult Run();
  // The run ends after the file being written; nothing partial is left.
  void RequestStop();

 private:
  JobSettings& settings_;
  RunMemory& memory_;
  RunHost& host_;
  const TextLogoResources& text_;
  std::filesystem::path settingsFolder_;
  std::atomic<bool> stopRequested_{false};
  RunDriver* driver_ = nullptr;
};

}  // namespace dravonel
