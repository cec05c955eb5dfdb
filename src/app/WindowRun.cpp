#include "app/WindowRun.h"

#include <QThread>
#include <chrono>

#include "batch/RunDriver.h"

namespace dravonel {

WindowRun::WindowRun(JobSettings& settings, RunMemory& memory, RunHost& host, const TextLogoResources& text,
                     std::filesystem::path settingsFolder)
    : settings_(settings), memory_(memory), host_(host), text_(text), settingsFolder_(std::move(settingsFolder)) {}

WindowRunResult WindowRun::Run() {
  stopRequested_ = false;
  WindowRunResult result;
  std::vector<OutputVariant> variants;
  if (!settings_.Variants.List.empty()) {
    // The presets as they are now: one changed since the variants were chosen counts as changed.
    try {
      variants = ResolveVariants(settingsFolder_, ParseVariantList(settings_.Variants.List), settings_);
    } catch (const std::exception& e) {
      host_.RunRefused({RunRefusal::Why::BadVariants, e.what()});
      return result;
    }
  }
  // Both cores, as the command-line program uses them; the window's event loop
  // keeps running while the workers decode and resize.
  RunDriver driver(settings_, memory_, host_, text_, QThread::idealThreadCount(), std::move(variants));
  driver_ = &driver;
  const auto start = std::chrono::steady_clock::now();
  const RunReport report = driver.Run();
  driver_ = nullptr;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.stopped = report.stopped && stopRequested_;
  result.written = report.Written();
  for (const FileOutcome& f : report.files) {
    if (!f.damage.empty() && f.result != FileOutcome::Result::LoadFailed) result.damaged.push_back(f);
    switch (f.result) {
      case FileOutcome::Result::Written:
      case FileOutcome::Result::Skipped:
      case FileOutcome::Result::NotReached: break;
      default: result.failed.push_back(f);
    }
  }
  result.report = report;
  return result;
}

void WindowRun::RequestStop() {
  stopRequested_ = true;
  if (driver_) driver_->RequestStop();
}

}  // namespace dravonel
