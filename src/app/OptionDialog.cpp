#include "app/OptionDialog.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace dravonel {

OptionDialog::OptionDialog(JobSettings& settings, Prompter& prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
  setModal(true);
  // Fixed-size tool dialogs: a close box, no maximise or help button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
}

void OptionDialog::showEvent(QShowEvent* event) {
  LoadFromSettings();
  QDialog::showEvent(event);
}

void OptionDialog::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  ApplyToSettings();
  event->accept();
  QDialog::done(QDialog::Rejected);
}

void OptionDialog::reject() {
  // Escape closes through the same checks and write-back as the close box.
  if (!FormCloseQuery()) return;
  ApplyToSettings();
  QDialog::done(QDialog::Rejected);
}

}  // namespace dravonel
