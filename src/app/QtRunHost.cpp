#include "app/QtRunHost.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <algorithm>
#include <filesystem>

#include "app/Prompter.h"
#include "batch/RunMessages.h"

namespace dravonel {

QtRunHost::QtRunHost(Prompter& prompter, const JobSettings& settings, QWidget* window, QProgressBar* progress)
    : prompter_(prompter), settings_(settings), window_(window), progress_(progress) {}

void QtRunHost::ShowMessage(const std::string& text) { prompter_.Message(window_, QString::fromStdString(text)); }

void QtRunHost::RunRefused(const RunRefusal& refusal) { ShowMessage(messages::ForRefusal(refusal)); }

void QtRunHost::FileFailed(const FileOutcome& outcome) {
  using Result = FileOutcome::Result;
  // An unattended run lists these at its end rather than wait for an OK.
  if (settings_.Batch.ContinueOnErrors &&
      (outcome.result == Result::LoadFailed || outcome.result == Result::ResizeFailed ||
       outcome.result == Result::TooLarge)) {
    return;
  }
  std::string text = messages::ForFailure(outcome);
  if (outcome.result != Result::NameRefused && !outcome.reason.empty()) text += "\n" + outcome.reason;
  ShowMessage(text);
}

bool QtRunHost::AskToContinue(const FileOutcome& outcome) {
  if (settings_.Batch.ContinueOnErrors) return true;
  return prompter_.Question(window_, QString::fromStdString(messages::ContinueQuestion(outcome)));
}

void QtRunHost::ShowOverwriteWindow(OverwriteState& state, const OverwriteQuestion& question) {
  prompter_.Overwrite(window_, state, QString::fromStdString(question.target), question.isSource);
}

void QtRunHost::ProcessPendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtRunHost::KeepResponsive() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtRunHost::SetProgress(int percent) {
  if (progress_) progress_->setValue(percent);
}

}  // namespace dravonel
