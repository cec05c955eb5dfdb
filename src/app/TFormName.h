#pragma once
#include "app/OptionDialog.h"

namespace dravonel {

// "Имя файла при выводе"
class TFormName final : public OptionDialog {
  Q_OBJECT
 public:
  TFormName(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);

 protected:
  void LoadFromSettings() override;
  void ApplyToSettings() override;
};

}  // namespace dravonel
