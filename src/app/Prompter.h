#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "batch/RunHost.h"

class QWidget;

namespace dravonel {

// Every box, question, overwrite window, picker and link the windows and the
// run open goes through this seam, so tests can answer them without racing
// real modal windows.
class Prompter {
 public:
  virtual ~Prompter() = default;

  // Plain message: caption "Dravonel v5.0", no icon, one OK button.
  virtual void Message(QWidget* parent, const QString& text) = 0;
  // Question: same caption, question-mark icon, Yes and No; true for Yes.
  virtual bool Question(QWidget* parent, const QString& text) = 0;
  // Error box: same caption, stop icon, one OK button.
  virtual void Error(QWidget* parent, const QString& text) = 0;
  // The overwrite window, modal; sets state.OverwriteAnswer, may tick state.CheckBoxWarning.
  // `target` is the file that would be replaced; `ownSource` tells that it is
  // one of the files the run is processing.
  virtual void Overwrite(QWidget* parent, OverwriteState& state, const QString& target, bool ownSource) = 0;

  // File-open dialog; returns the picked paths, empty on Cancel.
  virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QString& folder,
                                const QStringList& nameFilters, bool multiple) = 0;
  // Folder browser starting at `start`; returns the chosen folder, empty on Cancel.
  virtual QString PickFolder(QWidget* parent, const QString& start) = 0;
  // Colour dialog preset to `colour`; false on Cancel.
  virtual bool PickColour(QWidget* parent, QColor& colour) = 0;
  // Text input: same caption, `label` over a line field that starts with
  // `text`; true with the typed text in `text` for OK, false on Cancel.
  virtual bool AskText(QWidget* parent, const QString& label, QString& text) = 0;
  // A choice among `items` from a list (no typing): same caption, `label`
  // over the list; true with the entry in `chosen` for OK, false on Cancel.
  virtual bool ChooseItem(QWidget* parent, const QString& label, const QStringList& items, QString& chosen) = 0;
  // Asks the desktop to open a link; failures are ignored.
  virtual void OpenUrl(const QUrl& url) = 0;
};

}  // namespace dravonel
