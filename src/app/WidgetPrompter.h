#pragma once
#include "app/Prompter.h"

namespace dravonel {

class OverwriteDialog;

// The prompter of the real program: Qt message boxes with the application's
// caption, Qt's own (non-native) file, folder and colour dialogs and input
// dialogs, the overwrite window, and the desktop's link opener.
class WidgetPrompter final : public Prompter {
 public:
  // The overwrite window is created at start-up after the prompter.
  void SetOverwriteWindow(OverwriteDialog* window) { overwrite_ = window; }

  void Message(QWidget* parent, const QString& text) override;
  bool Question(QWidget* parent, const QString& text) override;
  void Error(QWidget* parent, const QString& text) override;
  void Overwrite(QWidget* parent, OverwriteState& state, const QString& target, bool ownSource) override;
  QStringList OpenFiles(QWidget* parent, const QString& title, const QString& folder,
                        const QStringList& nameFilters, bool multiple) override;
  QString PickFolder(QWidget* parent, const QString& start) override;
  bool PickColour(QWidget* parent, QColor& colour) override;
  bool AskText(QWidget* parent, const QString& label, QString& text) override;
  bool ChooseItem(QWidget* parent, const QString& label, const QStringList& items, QString& chosen) override;
  void OpenUrl(const QUrl& url) override;

 private:
  OverwriteDialog* overwrite_ = nullptr;
};

}  // namespace dravonel
