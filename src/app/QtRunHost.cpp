#include "app/QtRunHost.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "app/AppInfo.h"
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

void QtRunHost::BeginRun(int total) {
  total_ = total;
  done_ = 0;
  started_ = std::chrono::steady_clock::now();
  if (progress_) {
    progress_->setFormat(QString());
    progress_->setTextVisible(true);
  }
}

void QtRunHost::EndRun() {
  total_ = 0;
  if (progress_) {
    progress_->setTextVisible(false);
    progress_->setFormat(QStringLiteral("%p%"));
  }
  if (window_) window_->setWindowTitle(kAppTitle);
}

void QtRunHost::FileDone(const FileOutcome&) { ++done_; }

void QtRunHost::SetProgress(int percent) {
  if (progress_) {
    progress_->setValue(percent);
    if (total_ > 0) {
      // Files take their turns in the order picked: the next one is the one at work.
      const int current = std::min(done_, total_ - 1);
      QString text = QStringLiteral("%1 / %2").arg(current + 1).arg(total_);
      if (current < int(settings_.SourceFiles.size())) {
        text += QStringLiteral(" — ") +
                QString::fromStdString(std::filesystem::path(settings_.SourceFiles[current]).filename().string());
      }
      if (done_ > 0 && done_ < total_) {
        // The files so far set the pace of the rest.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const int left = static_cast<int>(elapsed / done_ * (total_ - done_) + 0.5);
        text += QCoreApplication::translate("QtRunHost", " — осталось %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
      }
      // The bar's format replaces %p, %v and %m, which a file name may hold; a
      // zero-width space after each % keeps the name as it is.
      text.replace(QLatin1Char('%'), QStringLiteral("%\u200B"));
      progress_->setFormat(text);
    }
  }
  if (window_ && total_ > 0) {
    window_->setWindowTitle(window_->isMinimized() ? QStringLiteral("%1 % — %2").arg(percent).arg(kAppTitle) : kAppTitle);
  }
}

}  // namespace dravonel
