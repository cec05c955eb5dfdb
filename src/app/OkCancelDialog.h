#pragma once
#include <QDialog>

class QDialogButtonBox;

namespace dravonel {

struct JobSettings;
class Prompter;

// Base of the small windows the "Параметры" menu opens for an option that
// needs more than a switch.  Unlike the four option dialogs they have OK and
// Cancel: the controls show the model when the window is shown, and only OK
// writes them back, after the window's check; Cancel, Escape and the close box
// leave the model as it was.  Enter is OK.
class OkCancelDialog : public QDialog {
  Q_OBJECT
 public:
  OkCancelDialog(JobSettings& settings, Prompter& prompter, QWidget* parent);

  QDialogButtonBox* buttons;  // [Buttons] OK and Cancel

 protected:
  // Fill the controls from the model.
  virtual void LoadFromSettings() = 0;
  // Check the controls and write them into the model; false, after telling
  // the user why through the prompter, keeps the window open and the model
  // untouched.
  virtual bool StoreSettings() = 0;

  void showEvent(QShowEvent* event) override;
  void accept() override;

  JobSettings& settings_;
  Prompter& prompter_;
};

}  // namespace dravonel
