#pragma once
#include "app/OptionDialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace dravonel {

// "Имя файла при выводе": the naming rule, its three texts and the two
// collision boxes.
class TFormName final : public OptionDialog {
  Q_OBJECT
 public:
  TFormName(JobSettings& settings, Prompter& prompter, QWidget* parent = nullptr);

  static constexpr const char* kNameRefused = QT_TR_NOOP("Имя файла не должно содержать: | \\ / * \" <>!");
  static constexpr const char* kNumberRefused = QT_TR_NOOP("В этом поле могу быть только цифры и _ -!");
  static constexpr const char* kEmpty = QT_TR_NOOP("Поле не должно быть пустым!");

 protected:
  void LoadFromSettings() override;
  bool FormCloseQuery() override;
  void ApplyToSettings() override;

 private:
  void CheckBoxPredClick();
  void CheckBoxNoPredClick();
  // Both boxes from the model, which keeps them opposite.
  void ShowCollisionBoxes();

  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QButtonGroup* rules_ = nullptr;
  QRadioButton* RadioButtonAddTrumb = nullptr;
  QRadioButton* RadioButtonNumAvt = nullptr;
  QRadioButton* RadioButtonNumPol = nullptr;
  QRadioButton* RadioButtonAddNewWord = nullptr;
  QRadioButton* RadioButtonPref = nullptr;
  QRadioButton* RadioButtonNoCh = nullptr;
  QLineEdit* EditNewCifr = nullptr;
  QLineEdit* EditNNewName = nullptr;
  QLineEdit* EditPref = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* CheckBoxPred = nullptr;
  QCheckBox* CheckBoxNoPred = nullptr;
};

}  // namespace dravonel
