#pragma once
#include "app/OkCancelDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace dravonel {

// "Ограничение размера файла": the largest output file the run aims at with
// JPEG, WebP and AVIF (BatchOptions::MaxFileBytes; 0 when off), typed as
// Dravonel.ini writes it ("200k", "2M", "150000").
class MaxFileSizeDialog final : public OkCancelDialog {
  Q_OBJECT
 public:
  MaxFileSizeDialog(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);

  // OK refused: the box is on and the field holds no size above zero.
  static constexpr const char* kNotASize =
      QT_TR_NOOP("Размер файла должен быть целым числом байт больше нуля, можно с k (тысячи) или M (миллионы): 200k, 2M!");

  QCheckBox* limitBox;  // [LimitSize] "Не больше"
  QLineEdit* sizeEdit;  // [SizeEdit]

 protected:
  void LoadFromSettings() override;
  bool StoreSettings() override;

 private:
  void ShowLimit();
};

}  // namespace dravonel
