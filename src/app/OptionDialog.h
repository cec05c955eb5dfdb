#pragma once
#include <QDialog>
#include <QRect>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace dravonel {

struct JobSettings;
class Prompter;

// Gives a radio button or check box the indicator its fixed width was measured for.
void UseCompactIndicator(QAbstractButton* button);

// The option windows' frame: modal, a close box without maximise or help
// button, and the original's 11-pixel Liberation Sans.
void SetUpOptionWindow(QDialog* dialog);

// Base of the four option dialogs: no OK or Cancel button, the close box is
// the only way out.  The controls are bound to the one JobSettings both ways:
// a dialog shows the model when it is shown (and when a settings file was
// read), and every control writes its change into the model the moment it is
// made, so a run paused behind the dialog uses it for its next step.  Closing
// writes nothing; its check only decides whether the dialog may go.
class OptionDialog : public QDialog {
  Q_OBJECT
 public:
  OptionDialog(JobSettings& settings, Prompter& prompter, QWidget* parent);

 protected:
  // Fill the controls from the model.
  virtual void LoadFromSettings() = 0;
  // Run the closing checks (showing their messages through the prompter);
  // false keeps the dialog open.
  virtual bool MayClose() { return true; }

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape and Enter close like the close box, through the same checks.
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

  // A choice of a radio group at its place; `id` is the enumerator it stands for.
  QRadioButton* AddChoice(QButtonGroup* group, QWidget* parent, const char* name, int id, std::string_view caption,
                          const QRect& place);
  // A label at its place, widened to its text when this font needs more room:
  // the labels size themselves to their captions.  A `buddy` takes the focus
  // by the caption's access key.
  QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                   QWidget* buddy = nullptr);
  // A line field bound to a text of the model: every edit reaches the model at
  // once (a run paused behind the dialog uses it for its next step).
  QLineEdit* AddTextField(QWidget* parent, const char* name, const QRect& place, std::string JobSettings::*value);
  // Bound fields from the model, whole: neither key filters nor typing limits apply.
  void LoadTextFields();

  JobSettings& settings_;
  Prompter& prompter_;

 private:
  std::vector<std::pair<QLineEdit*, std::string JobSettings::*>> textFields_;
};

}  // namespace dravonel
