#include "app/QtRunHost.h"

#include <QCoreApplication>
#include <QProgressBar>

#include "app/Prompter.h"

namespace dravonel {

QtRunHost::QtRunHost(Prompter& prompter, QWidget* window, QProgressBar* progress)
    : prompter_(prompter), window_(window), progress_(progress) {}

void QtRunHost::ShowMessage(const std::string& text) { prompter_.Message(window_, QString::fromStdString(text)); }

bool QtRunHost::AskYesNo(const std::string& text) { return prompter_.Question(window_, QString::fromStdString(text)); }

void QtRunHost::ShowOverwriteWindow(OverwriteState& state, const std::string& target) {
  prompter_.Overwrite(window_, state, QString::fromStdString(target));
}

void QtRunHost::ProcessPendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtRunHost::KeepResponsive() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtRunHost::SetProgress(int percent) {
  if (progress_) progress_->setValue(percent);
}

}  // namespace dravonel
