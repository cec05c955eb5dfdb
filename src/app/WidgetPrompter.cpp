#include "app/WidgetPrompter.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "app/AppInfo.h"
#include "app/OverwriteDialog.h"

namespace dravonel {

namespace {

// The run's texts break lines with a lone carriage return; a label wants "\n".
QString Displayed(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, kAppTitle, Displayed(text), buttons, parent);
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}

}  // namespace

void WidgetPrompter::Message(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

bool WidgetPrompter::Question(QWidget* parent, const QString& text) {
  return ShowBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void WidgetPrompter::Error(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

void WidgetPrompter::Overwrite(QWidget*, OverwriteState& state, const QString& target, bool ownSource) {
  if (overwrite_) overwrite_->Ask(state, target, ownSource);
}

QStringList WidgetPrompter::OpenFiles(QWidget* parent, const QString& title, const QString& folder,
                                      const QStringList& nameFilters, bool multiple) {
  QFileDialog dialog(parent, title, folder);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilters(nameFilters);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString WidgetPrompter::PickFolder(QWidget* parent, const QString& start) {
  QFileDialog dialog(parent, QString(), start);
  dialog.setObjectName(QStringLiteral("FolderDialog"));
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

bool WidgetPrompter::PickColour(QWidget* parent, QColor& colour) {
  const QColor picked = QColorDialog::getColor(colour, parent, QString(), QColorDialog::DontUseNativeDialog);
  if (!picked.isValid()) return false;
  colour = picked;
  return true;
}

bool WidgetPrompter::AskText(QWidget* parent, const QString& label, QString& text) {
  QInputDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("TextDialog"));
  dialog.setWindowTitle(kAppTitle);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(label);
  dialog.setTextValue(text);
  if (dialog.exec() != QDialog::Accepted) return false;
  text = dialog.textValue();
  return true;
}

bool WidgetPrompter::ChooseItem(QWidget* parent, const QString& label, const QStringList& items, QString& chosen) {
  if (items.isEmpty()) return false;
  QInputDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("ChoiceDialog"));
  dialog.setWindowTitle(kAppTitle);
  dialog.setLabelText(label);
  dialog.setComboBoxItems(items);
  dialog.setComboBoxEditable(false);
  dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
  if (dialog.exec() != QDialog::Accepted) return false;
  chosen = dialog.textValue();
  return true;
}

void WidgetPrompter::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace dravonel
