#pragma once
#include "app/OptionDialog.h"

namespace dravonel {

// "Размер изображения"
class TFormSize final : public OptionDialog {
  Q_OBJECT
 public:
  TFormSize(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);

 protected:
  void LoadFromSettings() override;
  void ApplyToSettings() override;
};

}  // namespace dravonel
