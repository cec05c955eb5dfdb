#pragma once
#include "app/OptionDialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace dravonel {

// "Размер изображения": the size rule and its six value fields.
class TFormSize final : public OptionDialog {
  Q_OBJECT
 public:
  TFormSize(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);

  static constexpr const char* kDigitsOnly = QT_TR_NOOP("В этом поле должны быть только цифры!");
  static constexpr const char* kEmptyOrZero = QT_TR_NOOP("Поле не должно быть пустым или равно нулю!");

 protected:
  void LoadFromSettings() override;
  bool FormCloseQuery() override;
  void ApplyToSettings() override;

 private:
  QGroupBox* frame_ = nullptr;
  QButtonGroup* rules_ = nullptr;
  QRadioButton* RadioButtonProp = nullptr;
  QRadioButton* RadioButtonPropProc = nullptr;
  QRadioButton* RadioButtonSm = nullptr;
  QRadioButton* RadioButtonMm = nullptr;
  QRadioButton* RadioButtonUser = nullptr;
  QRadioButton* RadioButtonNoSize = nullptr;
  QLineEdit* EditSMaks = nullptr;
  QLineEdit* EditSProc = nullptr;
  QLineEdit* EditSm = nullptr;
  QLineEdit* EditMm = nullptr;
  QLineEdit* EditSWidth = nullptr;
  QLineEdit* EditSHeight = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
};

}  // namespace dravonel
