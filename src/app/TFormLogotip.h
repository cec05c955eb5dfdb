#pragma once
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "app/OptionDialog.h"
#include "platform/Bitmap.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace dravonel {

class ColourListBox;

// "Логотип"
class TFormLogotip final : public OptionDialog {
  Q_OBJECT
 public:
  TFormLogotip(JobSettings& settings, Prompter& prompter, const QString& settingsFolder, QWidget* parent = nullptr);
  // Start-up fills the font box with InstalledFontList() ("Default", then the
  // installed families) and selects kInitialFontChoice in the model.
  void SetFontList(const std::vector<std::string>& fonts);
  // The main window's opening rule: which of the two groups is enabled.
  void SetGroupsEnabled(bool pictureGroup, bool textGroup);
  // Setting.dat was read into the model: show it, running the boxes' reactions.
  void SettingsLoaded() { LoadFromSettings(); }
  // The colour list by position as the text logo step looks it up: entry 0 the
  // custom colour picked in this dialog, 21 to 47 the application palette's.
  std::array<Rgb, 48> TextColours() const;

 protected:
  void LoadFromSettings() override;
  bool FormCloseQuery() override;
  void ApplyToSettings() override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  bool FormClose();
  void SpeedButtonBrLogotipClick();
  void CheckBoxLogotipClick();
  void CheckBoxAddTextLogotipClick();
  void SetPictureControlsEnabled(bool enabled);
  void SetTextControlsEnabled(bool enabled);

  QString settingsFolder_;
  QString pickerStart_;  // the logo picker's starting place, from SettingLog.dat

  std::array<QRadioButton*, 5> placeButtons_{};
  QLineEdit* EditLogotip = nullptr;
  QToolButton* SpeedButtonBrLogotip = nullptr;
  QRadioButton* RadioButtonNoSizeLogotip = nullptr;
  QRadioButton* RadioButtonSize = nullptr;
  QLineEdit* EditSizeLogotip = nullptr;
  QLabel* Label2 = nullptr;
  QCheckBox* CheckBoxLogotip = nullptr;
  QLineEdit* EditTextLogotipa = nullptr;
  QComboBox* ComboBoxFontSize = nullptr;
  QComboBox* ComboBoxFont = nullptr;
  QComboBox* ComboBoxStyleFont = nullptr;
  ColourListBox* ColorBoxColorFont = nullptr;
  QCheckBox* CheckBoxAddTextLogotip = nullptr;
  std::array<QLabel*, 5> textLabels_{};  // Label3 to Label7
};

}  // namespace dravonel
