#pragma once
#include <QString>
#include <chrono>
#include <string>

#include "batch/RunHost.h"
#include "settings/JobSettings.h"

class QProgressBar;
class QWidget;

namespace dravonel {

class Prompter;

// The run's side of the main window: its boxes through the prompter, its
// progress bar, and the event loop pumped between steps.
class QtRunHost final : public RunHost {
 public:
  // `settings`: the window's; the switch "Не останавливаться на ошибках" decides
  // whether a failure is asked about.
  QtRunHost(Prompter& prompter, const JobSettings& settings, QWidget* window, QProgressBar* progress);

  void RunRefused(const RunRefusal& refusal) override;
  // The original message, and the reader's, resizer's or writer's reason on a line of its own.
  void FileFailed(const FileOutcome& outcome) override;
  // Asks, unless "Не останавливаться на ошибках" is on: then the run goes on
  // and the failure is listed when it ends.
  bool AskToContinue(const FileOutcome& outcome) override;
  void ShowOverwriteWindow(OverwriteState& state, const OverwriteQuestion& question) override;
  void ProcessPendingMessages() override;
  // The bar's value, with "i / n — file — осталось m:ss" on it; while the
  // window is minimised its title shows the percentage.
  void SetProgress(int percent) override;
  // Counts the files done, for the bar's text.
  void FileDone(const FileOutcome&) override;
  // While the driver waits for its workers the window keeps painting and the menu answers.
  void KeepResponsive() override;

  // A run of `total` files begins: the bar's text is on until EndRun.
  void BeginRun(int total);
  void EndRun();

  // A plain message box of the window's own.
  void ShowMessage(const std::string& text);

 private:
  Prompter& prompter_;
  const JobSettings& settings_;
  QWidget* window_;
  QProgressBar* progress_;
  int total_ = 0;
  int done_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace dravonel
