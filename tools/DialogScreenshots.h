#pragma once
// Pictures of the dialogs in their different states, for the screenshot
// program and the tests that look at them.  Not part of the program.
#include <QString>
#include <QStringList>

#include "app/Prompter.h"

namespace dravonel {

struct JobSettings;

// Answers what a window asks as a user keeping existing files would, and
// shows nothing: the shots must not wait on a modal box.  What is asked is
// printed, so that an unexpected question is seen.
class ScreenshotPrompter final : public Prompter {
 public:
  void Message(QWidget*, const QString& text) override;
  bool Question(QWidget*, const QString& text) override;
  void Error(QWidget*, const QString& text) override;
  void Overwrite(QWidget*, OverwriteState& state, const QString& target, bool) override;
  QStringList OpenFiles(QWidget*, const QString&, const QString&, const QStringList&, bool) override { return {}; }
  QString PickFolder(QWidget*, const QString&) override { return {}; }
  bool PickColour(QWidget*, QColor&) override { return false; }
  bool AskText(QWidget*, const QString&, QString&) override { return false; }
  bool ChooseItem(QWidget*, const QString&, const QStringList&, QString&) override { return false; }
  void OpenUrl(const QUrl&) override {}
};

// Saves a PNG of the format dialog once per settings panel (format-bmp.png,
// format-jpg.png, format-gif.png, format-png.png, format-none.png) and of the
// logo dialog (logo.png, text logo on; logo-picture.png, picture logo on) into
// `folder`, at the process's scale factor.  Needs a QApplication; shows the
// dialogs briefly, never modally, and asks nothing.  False when a file could
// not be written.
bool SaveDialogScreenshots(const QString& folder);

// Saves a picture of the size dialog and of the name dialog over `settings`
// into `folder` as "size-dialog.png" and "name-dialog.png" ("…@2x.png" when the
// screen's scale is 2, as with QT_SCALE_FACTOR=2).  Returns the files written;
// a file that could not be written is left out.
QStringList SaveSizeAndNameDialogScreenshots(const QString& folder, JobSettings& settings, Prompter& prompter);

}  // namespace dravonel
