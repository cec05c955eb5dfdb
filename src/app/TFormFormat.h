#pragma once
#include "app/OptionDialog.h"

namespace dravonel {

// "Формат файла"
class TFormFormat final : public OptionDialog {
  Q_OBJECT
 public:
  TFormFormat(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);
  // The main window's opening rule: groups "Корректировка чёткости" and
  // "Выберите фильтр" are disabled when the size rule is NoResize.
  void SetResizeGroupsEnabled(bool enabled);

 protected:
  void LoadFromSettings() override;
  void ApplyToSettings() override;
};

}  // namespace dravonel
