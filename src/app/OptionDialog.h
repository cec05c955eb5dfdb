#pragma once
#include <QDialog>

namespace dravonel {

struct JobSettings;
class Prompter;

// Base of the four option dialogs: no OK or Cancel button, the close box is
// the only way out.  A dialog reads the model when it is shown and writes it
// back when it closes; a closing check may refuse the close.
class OptionDialog : public QDialog {
  Q_OBJECT
 public:
  OptionDialog(JobSettings& settings, Prompter& prompter, QWidget* parent);

 protected:
  // Fill the controls from the model.
  virtual void LoadFromSettings() = 0;
  // Run the closing checks (showing their messages through the prompter);
  // false keeps the dialog open.
  virtual bool FormCloseQuery() { return true; }
  // Write the controls back through the model's setters.
  virtual void ApplyToSettings() = 0;

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape closes like the close box, through the same checks.
  void reject() override;

  JobSettings& settings_;
  Prompter& prompter_;
};

}  // namespace dravonel
