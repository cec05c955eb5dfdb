#include "app/TFormLogotip.h"

#include "settings/JobSettings.h"

namespace dravonel {

TFormLogotip::TFormLogotip(JobSettings& settings, Prompter& prompter, const QString& settingsFolder, QWidget* parent)
    : OptionDialog(settings, prompter, parent) {
  setWindowTitle(QStringLiteral("Логотип"));
  Q_UNUSED(settingsFolder);
}

void TFormLogotip::LoadFromSettings() {}
void TFormLogotip::ApplyToSettings() {}

}  // namespace dravonel

namespace dravonel {
void TFormLogotip::SetFontList(const std::vector<std::string>&) {}
void TFormLogotip::SetGroupsEnabled(bool, bool) {}
}  // namespace dravonel
