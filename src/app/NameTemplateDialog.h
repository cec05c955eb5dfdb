#pragma once
#include "app/OkCancelDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace dravonel {

// "Шаблон имени": a name template that, while used, names the outputs in
// place of the name window's rule (BatchOptions::NameTemplate; empty when
// not used).  OK refuses a template the run could not use, with the core's
// own explanation.
class NameTemplateDialog final : public OkCancelDialog {
  Q_OBJECT
 public:
  NameTemplateDialog(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);

  QCheckBox* useBox;        // [UseTemplate]
  QLineEdit* templateEdit;  // [TemplateEdit]
  QLabel* fieldsLabel;      // [FieldsHelp] the fields a template may hold

 protected:
  void LoadFromSettings() override;
  bool StoreSettings() override;

 private:
  void ShowUse();

  QLabel* templateLabel_ = nullptr;
};

}  // namespace dravonel
