#pragma once
#include <QString>
#include <string>
#include <vector>

#include "app/OptionDialog.h"

namespace dravonel {

// "Логотип"
class TFormLogotip final : public OptionDialog {
  Q_OBJECT
 public:
  TFormLogotip(JobSettings& settings, Prompter& prompter, const QString& settingsFolder, QWidget* parent = nullptr);
  // Start-up fills the font box ("Default", then the installed families).
  void SetFontList(const std::vector<std::string>& fonts);
  // The main window's opening rule: which of the two groups is enabled.
  void SetGroupsEnabled(bool pictureGroup, bool textGroup);

 protected:
  void LoadFromSettings() override;
  void ApplyToSettings() override;
};

}  // namespace dravonel
